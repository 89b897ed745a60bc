// Selecting one record: positions from the end are read back from the end (log_tail.h), the
// others forward; the log is never held in memory.
#include "log/reader/selector.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <vector>

#include "log/reader/log_error.h"
#include "log/reader/log_file.h"
#include "log/reader/log_tail.h"
#include "log/reader/log_walk.h"
#include "platform/text_encoding.h"
#include "record/text_groups.h"

namespace novex {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// "#N", "#-N" or "-N" (what is left of "#-N" when the shell does not take it for a comment):
// a position, counted from 1 at the start or from -1 at the end, as a sign and a magnitude so
// that no value of the digits overflows.
bool parse_position(std::string_view sel, bool& from_end, unsigned long long& n) {
    // A dash counts as a position only with a digit right after it; any other text that starts
    // with a dash returns false here and is looked up as a message number.
    const bool dash_only = sel.size() >= 2 && sel[0] == '-' && is_digit(sel[1]);
    if (!dash_only && (sel.size() < 2 || sel[0] != '#')) return false;
    // Both spellings meet here: "-3" is kept whole and "#-3" loses its "#", so each leaves "-3",
    // which gives from_end and then n = 3.
    std::string_view digits = dash_only ? sel : sel.substr(1);
    from_end = digits.starts_with('-');
    if (from_end) digits.remove_prefix(1);
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    // Once the text looks like a position it either parses completely or throws: "#", "#0", "#1x"
    // and a number too large for n never fall through to the search by message number.
    if (digits.empty() || !is_digit(digits[0]) || error != std::errc() ||
        end != digits.data() + digits.size() || n == 0)
        throw LogError("bad record position '" + std::string(sel) +
                       "' (#1 is the first, #-1 or -1 the last)");
    return true;
}

}  // namespace

// Both sides are upper-cased, so callers can compare stations with ==. The result is empty when
// the record has no origin call and own_station is empty too.
std::string station_of_origin(const LogRecord& record, std::string_view own_station) {
    std::string station = ascii_upper(joined_groups(record.form().origin_call));
    return station.empty() ? ascii_upper(joined_groups(own_station)) : station;
}

// Positions are tried first and return or throw within their branch; only other text reaches the
// search by message number, which reads the whole log forward.
SelectedRecord select_record(const std::string& log_path, std::string_view sel,
                             PositionNeeded position_needed, std::string_view own_station) {
    SelectedRecord chosen;
    bool found = false;
    // Copies what is kept of a stretch, so the choice outlives the scan. A later call replaces an
    // earlier one, so the last match wins.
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
        // Reading back from the end needs a regular file and a small enough n; otherwise, or when
        // stat fails, the forward scans below do the work.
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
            // Position 0 stands for "not known". Finding it takes a forward scan of the log, so
            // that is done only when the caller asked for it.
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
            // This check must come before the subtraction, which is unsigned and would wrap. With
            // 10 records, "#-3" becomes 10 - 3 + 1 = 8, and the second scan picks record 8.
            if (n > count)
                throw LogError(
                    "the log holds " + std::to_string(count) + " records, no " + std::string(sel),
                    status_not_found);
            n = count - n + 1;
        }
        // Stretches that are not records come with position 0; they cannot match, as
        // parse_position refuses n = 0.
        scan_log(log_path, [&](const LogStretch& s, size_t position) {
            if (position == n) take(s, position);
        });
        if (!found) throw LogError("the log holds no record " + std::string(sel), status_not_found);
        return chosen;
    }
    // NUMBER/STATION: the number is what comes before the first /, as a call can hold one.
    const std::string wanted = ascii_upper(std::string(sel));
    // "101/W1AW/4" splits into number "101" and station "W1AW/4". Without a slash, number is the
    // whole text and station stays empty.
    const size_t slash = wanted.find('/');
    const std::string number = wanted.substr(0, slash);
    const std::string station = slash == std::string::npos ? "" : wanted.substr(slash + 1);
    if (slash != std::string::npos && (number.empty() || station.empty()))
        throw LogError("bad record '" + std::string(sel) +
                       "': give #N, -N, a message number or NUMBER/CALL (101/W1AW)");
    struct Candidate {
        size_t position;
        std::string station;
    };
    std::vector<Candidate> whole;  // records whose number is all of SEL
    // Kept apart from chosen because a record whose own number is the whole text, slash included,
    // takes precedence over a NUMBER/STATION match, wherever each stands in the log.
    SelectedRecord by_station;
    bool station_found = false;
    scan_log(log_path, [&](const LogStretch& s, size_t position) {
        if (!position) return;
        const std::string n = ascii_upper(s.record.form().message_number);
        if (n == wanted) {
            whole.push_back({position, station_of_origin(s.record, own_station)});
            take(s, position);
        } else if (slash != std::string::npos && n == number &&
                   station_of_origin(s.record, own_station) == station) {
            by_station = {position, s.offset, s.record, std::string(s.bytes)};
            station_found = true;
        }
    });
    if (!whole.empty()) {
        // Comparing with the first candidate is enough to tell whether all stations agree. If 101
        // from W1AW stands at #3 and #8, #8 is returned; one more 101 from another station makes
        // the choice ambiguous and throws.
        const bool shared = std::any_of(whole.begin(), whole.end(), [&](const Candidate& c) {
            return c.station != whole.front().station;
        });
        if (!shared) return chosen;
        // Each station as a line of standard error can show it: printable ASCII, a long one cut.
        const auto shown = [](const std::string& station) {
            if (station.empty()) return std::string("no station of origin");
            std::string out;
            // Bytes from 0x80 up fail one of the two tests whether char is signed or not, so they
            // become "?", as do spaces and control characters.
            for (char c : station.substr(0, 12)) out += c > ' ' && c < 0x7F ? c : '?';
            return station.size() > 12 ? out + "~" : out;
        };
        std::string list;
        for (const Candidate& c : whole)
            list += (list.empty() ? "" : ", ") + std::string("#") + std::to_string(c.position) +
                    " (" + shown(c.station) + ")";
        throw LogError("message number " + std::string(sel) +
                       " was used by more than one station of origin: " + list + "; give #N or " +
                       std::string(sel) + "/CALL");
    }
    if (station_found) return by_station;
    throw LogError(
        "the log holds no message number " +
            (slash == std::string::npos ? std::string(sel) : number + " from " + station),
        status_not_found);
}

// Keeps the message but replaces the status, so a record that is not found is reported as
// status_error here; exceptions other than LogError pass through unchanged.
SelectedRecord select_record_to_write(const std::string& log_path, std::string_view sel) {
    try {
        return select_record(log_path, sel);
    } catch (const LogError& e) {
        throw LogError(e.what(), status_error);
    }
}

// Returns 0 when no record starts exactly at offset, including when a stretch that is not a record
// starts there.
size_t position_of_record(const std::string& log_path, uint64_t offset) {
    size_t found = 0;
    scan_log(log_path, [&](const LogStretch& s, size_t position) {
        if (position && s.offset == offset) found = position;
    });
    return found;
}

}  // namespace novex
