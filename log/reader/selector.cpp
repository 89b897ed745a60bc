// Selecting one record: positions from the end are read back from the end (log_tail.h), the
// others forward; the log is never held in memory.
#include "log/reader/selector.h"

#include <sys/stat.h>

#include <charconv>
#include <cstring>

#include "log/reader/log_error.h"
#include "log/reader/log_file.h"
#include "log/reader/log_tail.h"
#include "log/reader/log_walk.h"
#include "platform/text_encoding.h"

namespace novex {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// "#N", "#-N" or "-N" (what is left of "#-N" when the shell does not take it for a comment):
// a position, counted from 1 at the start or from -1 at the end, as a sign and a magnitude so
// that no value of the digits overflows.
bool parse_position(std::string_view sel, bool& from_end, unsigned long long& n) {
    const bool dash_only = sel.size() >= 2 && sel[0] == '-' && is_digit(sel[1]);
    if (!dash_only && (sel.size() < 2 || sel[0] != '#')) return false;
    std::string_view digits = dash_only ? sel : sel.substr(1);
    from_end = digits.starts_with('-');
    if (from_end) digits.remove_prefix(1);
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (digits.empty() || !is_digit(digits[0]) || error != std::errc() ||
        end != digits.data() + digits.size() || n == 0)
        throw LogError("bad record position '" + std::string(sel) +
                       "' (#1 is the first, #-1 or -1 the last)");
    return true;
}

}  // namespace

SelectedRecord select_record(const std::string& log_path, std::string_view sel,
                             PositionNeeded position_needed) {
    SelectedRecord chosen;
    bool found = false;
    const auto take = [&](const LogStretch& s, size_t position) {
        chosen.position = position;
        chosen.offset = s.offset;
        chosen.record = s.record;
        chosen.bytes.assign(s.bytes);
        found = true;
    };
    bool from_end = false;
    unsigned long long n = 0;
    if (parse_position(sel, from_end, n)) {
        struct stat st {};
        if (from_end && n <= most_records_from_end && ::stat(log_path.c_str(), &st) == 0 &&
            S_ISREG(st.st_mode)) {
            const FileDescriptor fd = open_log_for_reading(log_path);
            RecordFromEnd pick;
            if (const int error = record_from_end(fd.get(), n, pick); error != 0)
                throw LogError("cannot read the log " + log_path + ": " + std::strerror(error));
            if (!pick.found)
                throw LogError("the log holds " + std::to_string(pick.records) + " records, no " +
                                   std::string(sel),
                               status_not_found);
            chosen.offset = pick.offset;
            chosen.bytes = read_at(fd.get(), pick.offset, pick.length);
            ParseFailure failure;
            SeparatorLines inside;
            parse_record(chosen.bytes, chosen.record, failure, inside);
            chosen.position = pick.position.value_or(0);
            if (!pick.position && position_needed == PositionNeeded::Yes)
                chosen.position = position_of_record(log_path, chosen.offset);
            return chosen;
        }
        if (from_end) {
            size_t count = 0;
            scan_log(log_path, [&](const LogStretch&, size_t position) {
                if (position) count = position;
            });
            if (n > count)
                throw LogError(
                    "the log holds " + std::to_string(count) + " records, no " + std::string(sel),
                    status_not_found);
            n = count - n + 1;
        }
        scan_log(log_path, [&](const LogStretch& s, size_t position) {
            if (position == n) take(s, position);
        });
        if (!found) throw LogError("the log holds no record " + std::string(sel), status_not_found);
        return chosen;
    }
    const std::string wanted = ascii_upper(std::string(sel));
    scan_log(log_path, [&](const LogStretch& s, size_t position) {
        if (position && ascii_upper(s.record.form.message_number) == wanted) take(s, position);
    });
    if (!found)
        throw LogError("the log holds no message number " + std::string(sel), status_not_found);
    return chosen;
}

SelectedRecord select_record_to_write(const std::string& log_path, std::string_view sel) {
    try {
        return select_record(log_path, sel);
    } catch (const LogError& e) {
        throw LogError(e.what(), status_error);
    }
}

size_t position_of_record(const std::string& log_path, uint64_t offset) {
    size_t found = 0;
    scan_log(log_path, [&](const LogStretch& s, size_t position) {
        if (position && s.offset == offset) found = position;
    });
    return found;
}

}  // namespace novex
