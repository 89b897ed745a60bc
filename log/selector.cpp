// Selecting one record: positions from the end take one pass to count and one to fetch, so the
// log is never held in memory.
#include "log/selector.h"

#include <charconv>

#include "log/commands.h"
#include "log/log_error.h"
#include "platform/text_encoding.h"

namespace novex {

namespace {

bool parse_position(std::string_view sel, long long& n) {
    if (sel.size() < 2 || sel[0] != '#') return false;
    const char* first = sel.data() + 1;
    const char* last = sel.data() + sel.size();
    const auto [end, error] = std::from_chars(first, last, n);
    if (error != std::errc() || end != last || n == 0)
        throw LogError("bad record position '" + std::string(sel) +
                       "' (#1 is the first, #-1 the last)");
    return true;
}

}  // namespace

SelectedRecord select_record(const std::string& log_path, std::string_view sel) {
    SelectedRecord chosen;
    bool found = false;
    const auto take = [&](const LogStretch& s, size_t position) {
        chosen.position = position;
        chosen.offset = s.offset;
        chosen.record = s.record;
        chosen.bytes.assign(s.bytes);
        found = true;
    };
    long long n = 0;
    if (parse_position(sel, n)) {
        if (n < 0) {
            size_t count = 0;
            scan_log(log_path, [&](const LogStretch&, size_t position) {
                if (position) count = position;
            });
            if (static_cast<unsigned long long>(-n) > count)
                throw LogError("the log holds " + std::to_string(count) + " records, no " +
                               std::string(sel));
            n = static_cast<long long>(count) + n + 1;
        }
        scan_log(log_path, [&](const LogStretch& s, size_t position) {
            if (position == static_cast<size_t>(n)) take(s, position);
        });
        if (!found) throw LogError("the log holds no record " + std::string(sel));
        return chosen;
    }
    const std::string wanted = ascii_upper(std::string(sel));
    scan_log(log_path, [&](const LogStretch& s, size_t position) {
        if (position && ascii_upper(s.record.form.message_number) == wanted) take(s, position);
    });
    if (!found) throw LogError("the log holds no message number " + std::string(sel));
    return chosen;
}

}  // namespace novex
