// stats: messages per month and per priority, as a table and a bar chart of block characters
// (# on an ASCII locale); --month YYYY-MM gives one month's priorities. On a terminal the bars
// are shortened to fit its width; anywhere else they are whole.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "log/commands/command_arguments.h"
#include "log/commands/command_table.h"
#include "log/forms/radiogram.h"
#include "log/reader/log_error.h"
#include "log/reader/log_file.h"
#include "log/reader/log_walk.h"
#include "record/message_month.h"

namespace novex {

namespace {

constexpr std::array<std::string_view, 5> priority_names = {"EMERGENCY", "PRIORITY", "WELFARE",
                                                            "ROUTINE", "OTHER"};
constexpr size_t whole_bar = 40;

size_t priority_index(std::string_view priority) {
    const std::string p = radiogram_precedence(priority);
    if (p == "EMERGENCY") return 0;
    if (p == "P") return 1;
    if (p == "W") return 2;
    if (p == "R") return 3;
    return 4;
}

// The column of the priorities as the editor writes them, found without a copy; none (5) for
// any other spelling.
size_t written_priority(std::string_view priority) {
    switch (priority.size()) {
        case 9:
            return priority == "EMERGENCY" ? 0 : 5;
        case 8:
            return priority == "PRIORITY" ? 1 : 5;
        case 7:
            return priority == "WELFARE" ? 2 : priority == "ROUTINE" ? 3 : 5;
        default:
            return 5;
    }
}

// What a field's spelling comes to, worked out once for each of the last spellings seen: a log
// spells its priorities and dates a few ways over and over, and each reads the same way every
// time. A spelling takes the place of another with the same hash.
template <typename Value>
class SpellingMemo {
  public:
    template <typename Work>
    const Value& of(std::string_view text, Work&& work) {
        Entry& e = entries_[hash(text) % entries_.size()];
        if (!e.used || e.text != text) {
            e.text.assign(text);
            e.value = work(text);
            e.used = true;
        }
        return e.value;
    }

  private:
    static size_t hash(std::string_view text) {
        uint64_t h = 1469598103934665603ull;
        for (char c : text) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        return static_cast<size_t>(h ^ (h >> 29));
    }
    struct Entry {
        std::string text;
        Value value{};
        bool used = false;
    };
    std::array<Entry, 64> entries_;
};

using Counts = std::array<uint64_t, 5>;

uint64_t sum(const Counts& c) {
    uint64_t n = 0;
    for (uint64_t x : c) n += x;
    return n;
}

// The length of the longest bar after `lead` columns of a line: whole, or what is left of the
// terminal's width, so that no line wraps.
size_t bar_width(const Output& out, size_t lead) {
    const size_t columns = out.terminal_columns();
    if (columns == 0) return whole_bar;
    return std::min(whole_bar, columns > lead ? columns - lead : 0);
}

// A bar of `value` against `most`, `width` blocks long at the most, in eighths of a block on
// UTF-8; the blanks before it too.
void bar(Output& out, uint64_t value, uint64_t most, size_t width) {
    if (most == 0 || value == 0 || width == 0) return;
    out.raw("  ");
    const uint64_t eighths = (value * width * 8 + most - 1) / most;
    if (out.charset() == Charset::Ascii) {
        out.raw(std::string((eighths + 7) / 8, '#'));
        return;
    }
    static const char* const partial[] = {"",       "\u258F", "\u258E", "\u258D",
                                          "\u258C", "\u258B", "\u258A", "\u2589"};
    for (uint64_t k = 0; k < eighths / 8; ++k) out.raw("\u2588");
    out.raw(partial[eighths % 8]);
}

void right(Output& out, uint64_t n, size_t width) {
    const std::string digits = std::to_string(n);
    out.raw(std::string(digits.size() < width ? width - digits.size() : 0, ' ')).raw(digits);
}

// What a reading thread finds of a record, handed over as these bytes: the column of its
// priority and the month of its date.
struct RecordMonth {
    uint8_t priority = 0;
    bool dated = false;  // the date gives a month
    bool has_year = false;
    int year = 0, month = 0;
};

void find_month(const LogRecord& record, Output& text) {
    // Each reading thread keeps the other spellings it has seen.
    thread_local SpellingMemo<size_t> priorities;
    RecordMonth found;
    const std::string_view priority = record.field<&MessageForm::priority>();
    const size_t written = written_priority(priority);
    found.priority =
        static_cast<uint8_t>(written < 5 ? written : priorities.of(priority, priority_index));
    if (const std::optional<DateMonth> month = month_of_date(record.field<&MessageForm::date>())) {
        found.dated = true;
        found.has_year = month->year.has_value();
        found.year = month->year.value_or(0);
        found.month = month->month;
    }
    text.raw(std::string_view(reinterpret_cast<const char*>(&found), sizeof found));
}

bool valid_month(const std::string& m) {
    return m.size() == 7 && m[4] == '-' && std::isdigit(static_cast<unsigned char>(m[0])) &&
           std::isdigit(static_cast<unsigned char>(m[1])) &&
           std::isdigit(static_cast<unsigned char>(m[2])) &&
           std::isdigit(static_cast<unsigned char>(m[3])) &&
           std::isdigit(static_cast<unsigned char>(m[5])) &&
           std::isdigit(static_cast<unsigned char>(m[6])) && m.substr(5) >= "01" &&
           m.substr(5) <= "12";
}

std::string month_key(int year, int month) {
    char key[16];
    std::snprintf(key, sizeof key, "%04d-%02d", year, month);
    return key;
}

}  // namespace

int stats_command(CommandContext& context, Arguments args) {
    const std::optional<std::string> only = args.value("month");
    if (only && !valid_month(*only))
        throw LogError("stats: give the month as YYYY-MM, not '" + *only + "'");

    // Dated months keyed by year, undated ones by their run until the log is read.
    std::map<std::pair<int, int>, Counts> dated;
    std::map<std::pair<int, int>, Counts> undated;
    Counts unknown{}, all{};
    YearRuns runs;
    const std::map<std::pair<int, int>, Counts>* last_table = nullptr;
    std::pair<int, int> last_key;
    Counts* last = nullptr;
    // Each record's priority and month are found on the threads that read the log; only the
    // counting, in log order, is done here.
    const StretchRenderer renderer{Charset::Ascii, [](const LogStretch& s, Output& text) {
                                       if (s.kind == LogStretch::Kind::Record)
                                           find_month(s.record, text);
                                   }};
    scan_log_rendered(
        open_log_for_reading(context.log_path), context.log_path, &renderer,
        [&](const LogStretch&, size_t position, std::string_view found) {
            if (!position) return;
            RecordMonth m;
            std::memcpy(&m, found.data(), sizeof m);
            const size_t p = m.priority;
            ++all[p];
            if (!m.dated) {
                ++unknown[p];
                return;
            }
            auto& table = m.has_year ? dated : undated;
            const std::pair<int, int> key{m.has_year ? m.year : runs.run_of(m.month), m.month};
            // Messages come in runs of one month: its counts are kept at hand.
            if (!last || last_table != &table || last_key != key) {
                last = &table[key];
                last_table = &table;
                last_key = key;
            }
            ++(*last)[p];
        });
    const LogChange changed = log_last_change(context.log_path);
    std::map<std::string, Counts> months;
    for (const auto& [key, counts] : dated) {
        Counts& c = months[month_key(key.first, key.second)];
        for (size_t k = 0; k < c.size(); ++k) c[k] += counts[k];
    }
    for (const auto& [key, counts] : undated) {
        const int year = runs.year_of(key.first, changed.year, changed.month);
        Counts& c = months[month_key(year, key.second)];
        for (size_t k = 0; k < c.size(); ++k) c[k] += counts[k];
    }

    Output& out = context.out;
    if (only) {
        const Counts c = months.count(*only) ? months[*only] : Counts{};
        out.raw(*only).raw(": ").number(sum(c)).raw(sum(c) == 1 ? " message\n" : " messages\n");
        uint64_t most = 0;
        for (uint64_t x : c) most = std::max(most, x);
        const size_t width = bar_width(out, 10 + 6 + 2);
        for (size_t k = 0; k < c.size(); ++k) {
            out.column(priority_names[k], 10);
            right(out, c[k], 6);
            bar(out, c[k], most, width);
            out.raw("\n");
        }
        return 0;
    }

    out.raw("MONTH     EMERG  PRIOR   WELF   ROUT  OTHER  TOTAL\n");
    uint64_t most = sum(unknown);
    for (const auto& [key, c] : months) most = std::max(most, sum(c));
    const size_t width = bar_width(out, 8 + 6 * 7 + 2);
    const auto row = [&](std::string_view label, const Counts& c, bool with_bar) {
        out.column(label, 8);
        for (uint64_t x : c) right(out, x, 7);
        right(out, sum(c), 7);
        if (with_bar) bar(out, sum(c), most, width);
        out.raw("\n");
    };
    for (const auto& [key, c] : months) row(key, c, true);
    if (sum(unknown) > 0) row("undated", unknown, true);
    row("TOTAL", all, false);
    return 0;
}

}  // namespace novex
