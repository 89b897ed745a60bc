// For the log's tests: messages written into NOVEX.TXT as the editor writes them
// (record/testing/message_writer.h), a log's bytes read back as stretches.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "log/reader/log_scanner.h"
#include "platform/testing/scratch_dir.h"
#include "record/testing/message_writer.h"
#include "record/testing/record_fixtures.h"

namespace novex::testing {

// A log's stretches: kind, offset, length, and the record's fields.
struct Stretch {
    LogStretch::Kind kind;
    uint64_t offset, length;
    LogRecord record;
    bool ambiguous;
};

inline std::vector<Stretch> stretches_of_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    std::vector<Stretch> out;
    LogScanner scanner(fd);
    LogStretch s;
    while (scanner.next(s)) out.push_back({s.kind, s.offset, s.length, s.record, s.ambiguous});
    ::close(fd);
    return out;
}

inline std::vector<Stretch> stretches_of(const std::string& bytes) {
    ScratchDir dir;
    write_bytes(dir / "LOG", bytes);
    return stretches_of_file((dir / "LOG").string());
}

}  // namespace novex::testing
