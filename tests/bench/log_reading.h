// novex-log over large logs beside grep on the same file: each command's wall and CPU time
// against `grep -c -F` (counting the records, or the lines with the searched word), taken in
// turn in one run, and each command's peak memory at four sizes of log.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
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
    double goal = 0;   // its CPU time on one processor at most this many times the peer's
    ToolRun tool, grep;
    ToolRun one_core, grep_one_core;  // both run on one processor (taskset -c 0)
    // Instructions per byte of the log on one processor (callgrind), -1 without valgrind.
    double instructions_per_byte = -1, grep_instructions_per_byte = -1;
    double instructions_goal = 0;
    std::vector<long> peak_rss_kib;  // on each of the logs, smallest first
};

// `list` over a long stretch that is not records: its wall time beside a peer's.
struct DamagedLogFigure {
    std::string what, peer;
    double ms = 0, peer_ms = 0;
};

// One record picked from the end of the largest log: wall time and bytes read from the log.
struct FromEndFigure {
    std::string name;
    double ms = 0;
    long log_bytes_read = 0;
};

struct LogReadingFigures {
    // The logs memory is measured on, smallest first: those given, then one four times the
    // largest of them (the timed runs are on that largest given one).
    std::vector<BenchLog> logs;
    std::vector<CommandFigures> commands;
    std::vector<DamagedLogFigure> damaged;
    double sparse_ms = 0;  // list over a 4 GiB sparse log with a record at each end
    std::vector<FromEndFigure> from_end;
    double tail_ms = 0;  // the peer: tail -c 4096 of the log
};

// Runs each command and its grep in turn, `repeats` times on the largest of `logs` (after one
// run of each that brings the file into the page cache), and once on each of the others for
// the peak memory, and on a log four times the largest (made from it and removed after). Output
// goes to a file in `folder`.
// Parts of the above, each adding its figures: instructions per byte (callgrind) of each command
// and of its grep on a log of their own; list over 1 GiB of NULs and over a 4 GiB sparse log;
// records picked from the end of `log`.
void measure_instructions(
    const std::string& novex_log, const std::string& folder, LogReadingFigures& figures,
    const std::function<std::pair<std::vector<std::string>, std::vector<std::string>>(
        size_t, const BenchLog&)>& commands);
void measure_damaged_logs(const std::string& novex_log, const std::string& folder,
                          LogReadingFigures& figures);
void measure_from_end(const std::string& novex_log, const BenchLog& log, const std::string& folder,
                      LogReadingFigures& figures);

LogReadingFigures measure_log_reading(const std::string& novex_log,
                                      const std::vector<BenchLog>& logs, const std::string& folder,
                                      int repeats);

}  // namespace novex::bench
