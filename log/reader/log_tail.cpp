// Back from the end: a piece of the log's tail, the first place in it every reading passes, the
// records from there to the end.
#include "log/reader/log_tail.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "log/reader/log_scanner.h"
#include "record/record_parser.h"

namespace novex {

namespace {

int read_piece(int fd, uint64_t offset, std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::pread(fd, bytes.data() + done, bytes.size() - done,
                                    static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return errno;
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    bytes.resize(done);
    return 0;
}

// The first place in `bytes` (which run to the end of the log) at which every reading from the
// start must have a stretch begin; npos when the piece shows none. Only a place at least a
// record's greatest length into the piece can be judged: a record reaching over it starts in
// the piece.
size_t meeting_place(std::string_view bytes) {
    struct Whole {
        size_t at, length;
        SeparatorLines inside;
    };
    std::vector<Whole> earlier;
    const size_t sep = separator_line().size();
    LogRecord record;
    ParseFailure failure;
    for (size_t at = sep - 1; at < bytes.size();) {
        const void* lf = std::memchr(bytes.data() + at, '\n', bytes.size() - at);
        if (!lf) break;
        const size_t end = static_cast<const char*>(lf) - bytes.data();
        at = end + 1;
        if (!ends_with_separator(bytes, end)) continue;
        const size_t start = end + 1 - sep;
        SeparatorLines inside;
        const size_t length = parse_record(bytes.substr(start), record, failure, inside);
        if (length == 0) continue;
        if (start >= max_record_bytes) {
            // A record reaching over this one is split at the first of its first four lines
            // on which a whole record starts: here at the latest, when this is among them.
            bool passed = true;
            for (const Whole& v : earlier) {
                if (v.at + v.length <= start) continue;
                passed = passed && (v.inside.count <= 3 || v.at + v.inside.offsets[3] >= start);
            }
            if (passed) return start;
        }
        earlier.push_back({start, length, inside});
    }
    return std::string_view::npos;
}

}  // namespace

int record_from_end(int fd, uint64_t n, RecordFromEnd& out, uint64_t piece) {
    out = {};
    struct stat st {};
    if (::fstat(fd, &st) != 0) return errno;
    const auto size = static_cast<uint64_t>(st.st_size);
    // The last n records' places, in a ring.
    std::vector<std::pair<uint64_t, uint64_t>> ring(
        std::max<uint64_t>(1, std::min(n, most_records_from_end)));
    std::string bytes;
    for (;; piece *= 2) {
        const uint64_t start = size > piece ? size - piece : 0;
        uint64_t from = 0;
        if (start > 0) {
            bytes.resize(size - start);
            if (const int error = read_piece(fd, start, bytes); error != 0) return error;
            const size_t place = meeting_place(bytes);
            if (place == std::string_view::npos) continue;
            from = start + place;
        }
        LogScanner scanner(fd, from, size_t{128} << 10);
        LogStretch s;
        size_t count = 0;
        while (scanner.next(s)) {
            if (s.kind != LogStretch::Kind::Record) continue;
            ring[count++ % ring.size()] = {s.offset, s.length};
        }
        if (scanner.error() != 0) return scanner.error();
        if (count >= n && n <= ring.size()) {
            out.found = true;
            const auto& [offset, length] = ring[(count - n) % ring.size()];
            out.offset = offset;
            out.length = length;
            if (from == 0) out.position = count - n + 1;
            return 0;
        }
        if (from == 0) {
            out.records = count;
            return 0;
        }
    }
}

}  // namespace novex
