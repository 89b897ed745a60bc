// novex-log over large logs beside grep on the same file: each command's wall and CPU time
// against `grep -c -F` (counting the records, or the lines with the searched word), taken in
// turn in one run, and each command's peak memory at three sizes of log.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace novex::bench {

// A log written from the editor's own record formatter: messages that differ in every field,
// one in a hundred holding the word `bench_log_word`.
extern const char* const bench_log_word;
struct BenchLog {
    std::string path;
    uint64_t bytes = 0;
    uint64_t records = 0;
};
// Writes whole records to `path` until it holds at least `bytes`.
BenchLog write_bench_log(const std::string& path, uint64_t bytes);

struct ToolRun {
    double median_ms = 0;      // wall time
    double median_cpu_ms = 0;  // user and system time, every thread
    long peak_rss_kib = 0;
};

struct CommandFigures {
    std::string name;  // the command's arguments after the log
    std::string peer;  // the grep it stands beside
    double goal = 0;   // its time at most this many times the peer's
    ToolRun tool, grep;
    std::vector<long> peak_rss_kib;  // on each of the logs, smallest first
};

struct LogReadingFigures {
    std::vector<BenchLog> logs;  // smallest first; the timed runs are on the largest
    std::vector<CommandFigures> commands;
};

// Runs each command and its grep in turn, `repeats` times on the largest of `logs` (after one
// run of each that brings the file into the page cache), and once on each of the others for
// the peak memory. Output goes to a file in `folder`.
LogReadingFigures measure_log_reading(const std::string& novex_log,
                                      const std::vector<BenchLog>& logs, const std::string& folder,
                                      int repeats);

}  // namespace novex::bench
