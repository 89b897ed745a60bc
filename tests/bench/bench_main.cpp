// `make bench`: every performance figure of the program in one table, each beside its lower
// bound or its peer and the goal it is held to. Every bound and peer comes from outside the code
// measured (the terminal's terminfo read here, ncurses, grep, a raw echo program), and every
// "met" or "NOT MET" is printed from the figures of this run.
//
// Usage: novex_bench [--quick | --start-up | --append] [Google Benchmark flags]
//   --quick     fewer messages in the log benchmark and one program session per log (for a look,
//               not for the figures in docs/performance.md).
//   --start-up  the start-up rows alone, from the same number of runs as the whole table.
//   --append    the program's append rows alone (with the large log written for them), from
//               the same number of runs as the whole table (with --quick, as --quick's).
// The program, the echo program and the samples are the ones of this build; NOVEX_BIN
// overrides the program. NOVEX_BENCH_VERBOSE=1 lists every step of the session on standard
// error with the range of its bytes in the program's output and its bound, to find the bytes of
// one step in a trace of the program's writes (strace -e write).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/testing/scratch_dir.h"
#include "tests/bench/log_append.h"
#include "tests/bench/log_reading.h"
#include "tests/bench/render_cost.h"
#include "tests/bench/session_figures.h"

namespace {

using namespace novex::bench;

// Keeps the median of each Google Benchmark run, in microseconds, and its counters.
class Collect : public benchmark::BenchmarkReporter {
  public:
    struct Figure {
        double us = 0;
        std::map<std::string, double> counters;
    };
    std::map<std::string, Figure> medians;

    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.aggregate_name != "median") continue;
            Figure f;
            f.us = run.GetAdjustedRealTime() * multiplier(run.time_unit);
            for (const auto& [name, counter] : run.counters) f.counters[name] = counter.value;
            medians[run.run_name.function_name] = f;
        }
    }

  private:
    static double multiplier(benchmark::TimeUnit unit) {
        switch (unit) {
            case benchmark::kNanosecond:
                return 1e-3;
            case benchmark::kMicrosecond:
                return 1;
            case benchmark::kMillisecond:
                return 1e3;
            default:
                return 1e6;
        }
    }
};

void heading(const char* text) {
    std::printf("%s\n", text);
}

void rule() {
    std::printf("%s\n", std::string(100, '-').c_str());
}

// One row: what, the figure, its bound or peer, their ratio, the goal and whether it is met.
void row(const std::string& what, const std::string& figure, const std::string& against,
         double ratio, const std::string& goal, bool met) {
    char r[32] = "";
    if (ratio >= 0) std::snprintf(r, sizeof r, "%.2f", ratio);
    std::printf("%-46s %12s %12s %7s  %-12s %s\n", what.c_str(), figure.c_str(), against.c_str(), r,
                goal.c_str(),
                goal.empty() ? ""
                : met        ? "met"
                             : "NOT MET");
}

std::string fmt(const char* format, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

bool is_key(const ScreenFigure& f) {
    return f.name.rfind("key: ", 0) == 0 || f.name.rfind("keys: ", 0) == 0;
}

bool is_plain_character(const ScreenFigure& f) {
    return f.name.find("next character") != std::string::npos;
}

// The program's appends and the disk's own cost of their syncs, measured by turns.
struct AppendFigures {
    AppendComparison in_program;
    double sync_floor = 0;
    BareCrowdedAppend bare_crowded;
};

AppendFigures measure_appends(const SessionPaths& paths, const std::string& large_log, bool quick) {
    AppendFigures f;
    f.in_program = measure_append_in_program(paths, large_log, quick ? 1 : 11);
    const novex::testing::ScratchDir floor_dir;  // where the program's sessions write, too
    f.sync_floor = bare_sync_floor_ms(floor_dir.path().string(), 21);
    f.bare_crowded = bare_append_in_crowded_folder(floor_dir.path().string(), quick ? 21 : 101,
                                                   crowded_folder_files);
    return f;
}

void print_append_in_program(const AppendFigures& appends) {
    const AppendComparison& in_program = appends.in_program;
    row("the disk alone: the same syncs done bare", fmt("%.1f ms", appends.sync_floor), "", -1, "",
        true);
    row("the program: key to \"Files written!\", empty log",
        fmt("%.1f ms", in_program.empty.median_ms), fmt("%.1f ms", appends.sync_floor),
        in_program.empty.median_ms / appends.sync_floor, "<= 3 ms",
        in_program.empty.median_ms <= 3);
    row("the program: key to \"Files written!\", large log",
        fmt("%.1f ms", in_program.large.median_ms), fmt("%.1f ms", in_program.empty.median_ms),
        in_program.large.median_ms / in_program.empty.median_ms, "<= 3 ms",
        in_program.large.median_ms <= 3);
    row(fmt("the program: the same in a folder of %.0f files", crowded_folder_files),
        fmt("%.1f ms", in_program.crowded.median_ms), fmt("%.1f ms", in_program.empty.median_ms),
        in_program.crowded.median_ms / in_program.empty.median_ms, "<= 1.2x",
        in_program.crowded.median_ms <= 1.2 * in_program.empty.median_ms);
    row("  the disk alone: the same calls bare there",
        fmt("%.2f ms", appends.bare_crowded.crowded_ms),
        fmt("%.2f ms", appends.bare_crowded.empty_ms),
        appends.bare_crowded.crowded_ms / appends.bare_crowded.empty_ms, "", true);
    const AppendInProgram& unsynced = in_program.crowded_unsynced;
    row("  the same, the copies just made (no syncfs)", fmt("%.1f ms", unsynced.median_ms),
        fmt("%.1f ms", in_program.empty.median_ms), unsynced.median_ms / in_program.empty.median_ms,
        "", true);
    row("  bytes read from the log (strace read/pread64)",
        std::to_string(in_program.large.log_bytes_traced) + " B",
        std::to_string(in_program.empty.log_bytes_traced) + " B", -1, "<= 128 B",
        in_program.large.log_bytes_traced <= 128);
    row("  bytes read from /proc in the session (strace)",
        std::to_string(in_program.large.proc_bytes_traced) + " B",
        std::to_string(in_program.empty.proc_bytes_traced) + " B", -1, "none",
        in_program.large.proc_bytes_traced == 0 && in_program.empty.proc_bytes_traced == 0);
    row("  bytes the program read, key to screen (rchar)",
        std::to_string(in_program.large.bytes_read) + " B",
        std::to_string(in_program.empty.bytes_read) + " B", -1, "<= 128 B",
        in_program.large.bytes_read <= 128);
}

// The start-up rows: the program's time to its menu beside the peer's to its first screen.
void print_start_up(const StartUpTimes& start_up) {
    heading(
        "Start-up: the program started until its menu, less its pauses (2.97 s), beside the peer, "
        "ncurses started until its first screen");
    const double quiet_ratio = start_up.quiet_ms / start_up.peer_quiet_ms;
    const double answering_ratio = start_up.answering_ms / start_up.peer_answering_ms;
    row("a terminal that answers nothing", fmt("%.1f ms", start_up.quiet_ms),
        fmt("%.1f ms", start_up.peer_quiet_ms), quiet_ratio, "<= 1.5x", quiet_ratio <= 1.5);
    row("a terminal that answers as xterm does", fmt("%.1f ms", start_up.answering_ms),
        fmt("%.1f ms", start_up.peer_answering_ms), answering_ratio, "<= 1.5x",
        answering_ratio <= 1.5);
}

// The novex-log rows: each command beside grep on the largest log, its memory on every log, the
// long stretches that are not records and the records picked from the end.
void print_log_reading(const LogReadingFigures& reading, const BenchLog& large) {
    heading((fmt("novex-log on a log of %.2f GiB", double(large.bytes) / double(1ull << 30)) +
             fmt(" (%.2f M records), beside grep on the same file, taken in turn",
                 double(large.records) / 1e6))
                .c_str());
    for (const CommandFigures& c : reading.commands) {
        const double ratio = c.tool.median_ms / c.grep.median_ms;
        row(c.name + " (peer: " + c.peer + ")", fmt("%.0f ms", c.tool.median_ms),
            fmt("%.0f ms", c.grep.median_ms), ratio, "<= 1.0x", ratio <= 1.0);
        row("  CPU time (user + system), every thread", fmt("%.0f ms", c.tool.median_cpu_ms),
            fmt("%.0f ms", c.grep.median_cpu_ms), c.tool.median_cpu_ms / c.grep.median_cpu_ms, "",
            true);
        const double one = c.one_core.median_cpu_ms / c.grep_one_core.median_cpu_ms;
        row("  CPU time on one processor (taskset -c 0)", fmt("%.0f ms", c.one_core.median_cpu_ms),
            fmt("%.0f ms", c.grep_one_core.median_cpu_ms), one, fmt("<= %.1fx", c.goal),
            one <= c.goal);
        const double threads = c.tool.median_cpu_ms / c.one_core.median_cpu_ms;
        row("  threads' CPU beside one processor's", fmt("%.0f ms", c.tool.median_cpu_ms),
            fmt("%.0f ms", c.one_core.median_cpu_ms), threads, "<= 1.2x", threads <= 1.2);
        if (c.instructions_per_byte < 0) {
            row("  instructions per byte (no valgrind)", "", "", -1, "", true);
        } else {
            row("  instructions per byte (callgrind, one processor)",
                fmt("%.2f", c.instructions_per_byte), fmt("%.2f", c.grep_instructions_per_byte),
                c.instructions_per_byte / c.grep_instructions_per_byte,
                fmt("<= %.0f", c.instructions_goal),
                c.instructions_per_byte <= c.instructions_goal);
        }
    }
    std::string sizes;
    for (const BenchLog& l : reading.logs)
        sizes += (sizes.empty() ? "" : " / ") + fmt("%.0f", double(l.bytes) / double(1ull << 20));
    heading(("peak resident memory (VmHWM) of novex-log on logs of " + sizes + " MiB").c_str());
    for (const CommandFigures& c : reading.commands) {
        std::string figures;
        for (long kib : c.peak_rss_kib)
            figures += (figures.empty() ? "" : " / ") + fmt("%.1f", double(kib) / 1024.0);
        const long growth = c.peak_rss_kib.back() - c.peak_rss_kib.front();
        const long most = *std::max_element(c.peak_rss_kib.begin(), c.peak_rss_kib.end());
        row("  " + c.name + " (MiB)", figures, "", -1, "<= 16, +1",
            growth <= 1024 && most <= 16 * 1024);
    }
    heading("Long stretches that are not records");
    for (const DamagedLogFigure& d : reading.damaged) {
        const double ratio = d.ms / d.peer_ms;
        row(d.what, fmt("%.0f ms", d.ms), fmt("%.0f ms", d.peer_ms), ratio, "<= 1.2x",
            ratio <= 1.2);
    }
    row("list, 4 GiB sparse log, a record at each end", fmt("%.1f ms", reading.sparse_ms), "", -1,
        "<= 10 ms", reading.sparse_ms <= 10);
    heading("Records picked from the end of the largest log (peer: tail -c 4096)");
    for (const FromEndFigure& f : reading.from_end) {
        row(f.name, fmt("%.1f ms", f.ms), fmt("%.1f ms", reading.tail_ms), f.ms / reading.tail_ms,
            "<= 10 ms", f.ms <= 10);
        row("  bytes read from the log (strace)",
            fmt("%.0f KiB", double(f.log_bytes_read) / 1024.0), "", -1, "<= 1024 KiB",
            f.log_bytes_read <= 1024 * 1024);
    }
}

}  // namespace

int main(int argc, char** argv) {
    bool quick = false;
    bool start_up_only = false;
    bool append_only = false;
    bool log_reading_only = false;
    // The repetitions of the two logs taken by turns, so that the disk's moods weigh on both.
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    std::vector<char*> args = {argv[0], interleave};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0)
            quick = true;
        else if (std::strcmp(argv[i], "--start-up") == 0)
            start_up_only = true;
        else if (std::strcmp(argv[i], "--append") == 0)
            append_only = true;
        else if (std::strcmp(argv[i], "--log-reading") == 0)
            log_reading_only = true;
        else
            args.push_back(argv[i]);
    }
    int gb_argc = static_cast<int>(args.size());
    benchmark::Initialize(&gb_argc, args.data());

    SessionPaths paths;
    paths.novex = std::getenv("NOVEX_BIN") ? std::getenv("NOVEX_BIN") : NOVEX_BENCH_PROGRAM;
    paths.raw_echo = NOVEX_BENCH_ECHO;
    paths.samples = NOVEX_BENCH_SAMPLES;
    paths.peer = NOVEX_BENCH_PEER;
    if (start_up_only) {
        print_start_up(measure_start_up(paths, 7));
        return 0;
    }

    // Everything in a folder of its own on the disk the build is on: the logs of three sizes,
    // written by the editor's record formatter, then the in-process figures.
    namespace fs = std::filesystem;
    const fs::path home = fs::current_path();
    const fs::path folder = home / ("bench-" + std::to_string(getpid()));
    fs::create_directories(folder / "logs");
    const uint64_t mib = 1ull << 20;
    if (append_only) {
        const BenchLog large = write_bench_log((folder / "logs" / "NOVEX-LARGE.TXT").string(),
                                               quick ? 256 * mib : 1024 * mib);
        const AppendFigures appends = measure_appends(paths, large.path, quick);
        fs::remove_all(folder);
        heading(("The program appending a message (log and copy, each synced at its close); the "
                 "large log " +
                 fmt("%.2f GiB of records", double(large.bytes) / double(1ull << 30)))
                    .c_str());
        print_append_in_program(appends);
        return 0;
    }
    std::vector<BenchLog> logs;
    for (uint64_t size : {quick ? 16 * mib : 64 * mib, quick ? 64 * mib : 256 * mib,
                          quick ? 256 * mib : 1024 * mib})
        logs.push_back(write_bench_log(
            (folder / "logs" / ("NOVEX-" + std::to_string(size / mib) + ".TXT")).string(), size));
    const BenchLog& large = logs.back();
    if (log_reading_only) {
        const LogReadingFigures reading = measure_log_reading(
            NOVEX_BENCH_LOG_TOOL, logs, (folder / "out").string(), quick ? 1 : 5);
        fs::remove_all(folder);
        print_log_reading(reading, large);
        rule();
        return 0;
    }
    fs::current_path(folder);
    register_log_append_benchmarks(quick ? 20 : 100, large.path);
    register_render_benchmarks();
    Collect collect;
    benchmark::RunSpecifiedBenchmarks(&collect);
    fs::current_path(home);

    const SessionFigures session = measure_session(paths);
    const AppendFigures appends = measure_appends(paths, large.path, quick);
    const LogReadingFigures reading =
        measure_log_reading(NOVEX_BENCH_LOG_TOOL, logs, (folder / "out").string(), quick ? 1 : 5);
    struct Kind {
        const char* term;
        bool answers_black;  // says its default background is its colour 0
    };
    const Kind kinds[] = {
        {"xterm-256color", false},  {"xterm", false},
        {"tmux-256color", false},   {"screen", false},
        {"screen-256color", false}, {"screen-256color", true},
        {"linux", false},           {"vt100", false},
        {"vt220", false},           {"novex-unknown-term", false},
    };
    const StartUpTimes start_up = measure_start_up(paths, quick ? 3 : 7);
    std::vector<TerminalFigures> terminals;
    for (const Kind& k : kinds) {
        SessionPaths on = paths;
        on.term = k.term;
        terminals.push_back(measure_terminal(on, k.answers_black, session.models));
    }
    fs::remove_all(folder);

    std::printf(
        "\nNOVEX performance figures: the real program in a pseudo-terminal of 80 x 25, "
        "TERM=%s, UTF-8\n",
        paths.term.c_str());
    std::printf("%-46s %12s %12s %7s  %-12s\n", "", "measured", "bound/peer", "ratio", "goal");
    rule();
    heading(
        "Screens: bytes sent to the terminal, beside the lower bound from the screens and "
        "terminfo");
    for (const ScreenFigure& f : session.screens) {
        if (is_key(f)) continue;
        const double ratio = f.bound > 0 ? double(f.bytes) / double(f.bound) : 1.0;
        const bool typing = f.name.rfind("typing", 0) == 0;
        std::string what = f.name;
        if (f.steps > 1) what += " (" + std::to_string(f.steps) + ")";
        row(what, std::to_string(f.bytes) + " B", std::to_string(f.bound) + " B", ratio,
            typing ? "" : "<= 1.2x", ratio <= 1.2);
    }
    rule();
    heading("Keys: bytes sent for one key, beside the lower bound");
    for (const ScreenFigure& f : session.screens) {
        if (!is_key(f)) continue;
        const double ratio = f.bound > 0 ? double(f.bytes) / double(f.bound) : 1.0;
        const bool plain = is_plain_character(f);
        row(f.name, std::to_string(f.bytes) + " B", std::to_string(f.bound) + " B", ratio,
            plain ? "<= 3 B" : "<= 1.2x", plain ? f.bytes <= 3 : ratio <= 1.2);
    }
    row("average per key over the latency run", fmt("%.2f B", session.novex.bytes_per_key), "", -1,
        "<= 3 B", session.novex.bytes_per_key <= 3);
    row("write() calls per key over the latency run", fmt("%.2f", session.novex.writes_per_key), "",
        -1, "1", session.novex.writes_per_key <= 1.0);
    rule();
    heading(
        "Terminals: the same session on each TERM, beside the bound from that terminal's own "
        "terminfo");
    heading("and beside the peer, ncurses drawing the same screens (NOVEX / peer)");
    for (size_t i = 0; i < std::size(kinds); ++i) {
        const Kind& k = kinds[i];
        const TerminalFigures& f = terminals[i];
        std::string name = std::string("TERM=") + k.term + (k.answers_black ? " (black)" : "");
        if (f.stand_in) {
            // No entry to bound it by, and ncurses cannot start on it.
            row(name + ": start-up (no terminfo entry)", std::to_string(f.start_up_bytes) + " B",
                "", -1, "", true);
            row(name + ": whole session (no terminfo entry)",
                std::to_string(f.session_bytes) + " B", "", -1, "", true);
            continue;
        }
        const double start_ratio = double(f.start_up_bytes) / double(f.start_up_bound);
        const double session_ratio = double(f.session_bytes) / double(f.session_bound);
        row(name + ": start-up", std::to_string(f.start_up_bytes) + " B",
            std::to_string(f.start_up_bound) + " B", start_ratio, "<= 1.2x", start_ratio <= 1.2);
        row("  beside the ncurses peer", std::to_string(f.start_up_bytes) + " B",
            std::to_string(f.start_up_peer) + " B",
            double(f.start_up_bytes) / double(f.start_up_peer), "", true);
        row(name + ": whole session", std::to_string(f.session_bytes) + " B",
            std::to_string(f.session_bound) + " B", session_ratio, "<= 1.2x", session_ratio <= 1.2);
        std::string note = "  beside the ncurses peer";
        if (f.peer_differs > 0)
            note += " (" + std::to_string(f.peer_differs) + " screens not as the model)";
        row(note, std::to_string(f.session_bytes) + " B", std::to_string(f.session_peer) + " B",
            double(f.session_bytes) / double(f.session_peer), "", true);
    }
    heading("The menu drawn again over the empty-command warning, beside the ncurses peer");
    for (size_t i = 0; i < std::size(kinds); ++i) {
        const TerminalFigures& f = terminals[i];
        if (f.stand_in) continue;
        const Kind& k = kinds[i];
        row(std::string("TERM=") + k.term + (k.answers_black ? " (black)" : "") + ": redraw",
            std::to_string(f.warning_redraw_bytes) + " B",
            std::to_string(f.warning_redraw_peer) + " B",
            double(f.warning_redraw_bytes) / double(f.warning_redraw_peer), "<= peer",
            f.warning_redraw_bytes <= f.warning_redraw_peer);
    }
    rule();
    print_start_up(start_up);
    rule();
    heading("Key to echo: a key written to the pty until its echo is read back (1,000 keys)");
    const double median_ratio = session.novex.median_us / session.echo.median_us;
    const double p99_ratio = session.novex.p99_us / session.echo.p99_us;
    row("median (peer: a raw-mode echo program)", fmt("%.0f us", session.novex.median_us),
        fmt("%.0f us", session.echo.median_us), median_ratio, "<= 2x", median_ratio <= 2);
    row("99th percentile", fmt("%.0f us", session.novex.p99_us),
        fmt("%.0f us", session.echo.p99_us), p99_ratio, "<= 2x", p99_ratio <= 2);
    const auto& one = collect.medians[render_one_cell];
    const auto& whole = collect.medians[render_whole_screen];
    row("display CPU per present: one typed character", fmt("%.1f us", one.us), "", -1, "", true);
    row("display CPU per present: menu after title box", fmt("%.1f us", whole.us), "", -1, "",
        true);
    rule();
    heading(("Appending a message to the log (log and copy, each synced at its close); the large "
             "log " +
             fmt("%.2f GiB of records", double(large.bytes) / double(1ull << 30)))
                .c_str());
    auto& in_empty = collect.medians[log_append_empty];
    auto& in_large = collect.medians[log_append_large];
    const double large_us = in_large.counters["median_message_us"];
    const double empty_us = in_empty.counters["median_message_us"];
    const double in_ratio = large_us / empty_us;
    row("in process, median time per message", fmt("%.0f us", large_us), fmt("%.0f us", empty_us),
        in_ratio, "<= 1.1x", in_ratio <= 1.1);
    const double log_read = in_large.counters["log_bytes_read"];
    row("  bytes of the large log read per message", fmt("%.0f B", log_read), "128 B", -1,
        "<= 128 B", log_read <= 128);
    row("  bytes read by the process per message",
        fmt("%.0f B", in_large.counters["process_bytes_read"]), "", -1, "", true);
    print_append_in_program(appends);
    rule();
    print_log_reading(reading, large);
    rule();
    heading("Memory and waiting");
    const TerminalFigures& xterm = terminals.front();
    const double memory_ratio = double(session.peak_rss_kib) / double(xterm.peer_peak_rss_kib);
    row("peak resident memory (VmHWM), beside the peer",
        fmt("%.2f MiB", session.peak_rss_kib / 1024.0),
        fmt("%.2f MiB", xterm.peer_peak_rss_kib / 1024.0), memory_ratio, "<= 1.3x",
        memory_ratio <= 1.3);
    row("  private dirty memory then", fmt("%.0f KiB", double(session.private_dirty_kib)), "", -1,
        "", true);
    row(fmt("CPU while waiting for a key (%.1f s)", session.idle_seconds),
        fmt("%.3f s", session.idle_cpu_seconds), "", -1, "none", session.idle_cpu_seconds < 0.02);
    row(fmt("wake-ups while waiting for a key (%.1f s)", session.idle_seconds),
        std::to_string(session.idle_wakeups), "", -1, "none", session.idle_wakeups == 0);
    rule();
    return 0;
}
