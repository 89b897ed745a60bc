// Years for the dates that give none, from the log's order and its last change.
#include "log/commands/record_months.h"

#include <cstdio>

#include "log/reader/log_file.h"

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
    const LogChange changed = log_last_change(log_path);
    std::vector<std::optional<std::string>> out;
    for (const Dated& d : dates_) {
        if (!d.date) {
            out.emplace_back();
            continue;
        }
        const int year =
            d.date->year ? *d.date->year : runs_.year_of(d.run, changed.year, changed.month);
        out.push_back(month_key(year, d.date->month));
    }
    return out;
}

}  // namespace novex
