// novex-log over a large log beside grep on the same file: the time of `list` and of `search`
// against `grep -c -F` (counting the records, and the lines with the word), the bytes per
// second, and the tool's peak memory.
#pragma once

#include <cstdint>
#include <string>

namespace novex::bench {

struct ToolRun {
    double median_ms = 0;
    long peak_rss_kib = 0;
};

struct LogReadingFigures {
    uint64_t log_bytes = 0;
    uint64_t records = 0;
    ToolRun list, search, grep_records, grep_word;
};

// Writes a log of about `bytes` bytes of varied messages into `folder`, runs each command
// `repeats` times (after one run that brings the file into the page cache) and removes the log.
LogReadingFigures measure_log_reading(const std::string& novex_log, const std::string& folder,
                                      uint64_t bytes, int repeats);

}  // namespace novex::bench
