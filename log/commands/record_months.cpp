// Years for the dates that give none, from the log's order and its last change.
#include "log/commands/record_months.h"

#include <sys/stat.h>

#include <cstdio>
#include <ctime>

namespace novex {

std::string month_key(int year, int month) {
    char key[16];
    std::snprintf(key, sizeof key, "%04d-%02d", year, month);
    return key;
}

void RecordMonths::add(std::string_view date) {
    Dated d{month_of_date(date), 0};
    if (d.date && !d.date->year) d.run = runs_.run_of(d.date->month);
    dates_.push_back(d);
}

std::vector<std::optional<std::string>> RecordMonths::months(const std::string& log_path) const {
    struct stat st {};
    std::tm changed{};
    const std::time_t mtime = ::stat(log_path.c_str(), &st) == 0 ? st.st_mtime : std::time(nullptr);
    gmtime_r(&mtime, &changed);
    std::vector<std::optional<std::string>> out;
    for (const Dated& d : dates_) {
        if (!d.date) {
            out.emplace_back();
            continue;
        }
        const int year = d.date->year
                             ? *d.date->year
                             : runs_.year_of(d.run, changed.tm_year + 1900, changed.tm_mon + 1);
        out.push_back(month_key(year, d.date->month));
    }
    return out;
}

}  // namespace novex
