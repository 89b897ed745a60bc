// Figures of the real program in a pseudo-terminal (the end-to-end harness): the bytes of each
// screen and key beside their lower bound, key-to-echo latency beside a bare raw-mode echo
// program, CPU and wake-ups while waiting for a key, peak resident memory, and the log's cost
// when the program appends a message.
#pragma once

#include <string>
#include <vector>

#include "platform/machine.h"

namespace novex::bench {

struct SessionPaths {
    std::string novex;     // the program
    std::string raw_echo;  // the echo program beside it
    std::string samples;   // the folder holding help.txt and bye.now
    std::string peer;      // the ncurses program that draws the same screens
    std::string term = "xterm-256color";
};

// One row of the table: the sum over the steps of one kind.
struct ScreenFigure {
    std::string name;
    long bytes = 0;  // sent to the terminal
    long bound = 0;  // the lower bound of the same steps
    int cells = 0;   // cells that changed
    int steps = 0;
};

struct Latency {
    double median_us = 0;
    double p99_us = 0;
    int keys = 0;
    double bytes_per_key = 0;
    double writes_per_key = 0;  // write() calls per key (syscw of /proc/<pid>/io)
};

struct SessionFigures {
    std::vector<ScreenFigure> screens;
    Latency novex;
    Latency echo;
    double idle_seconds = 0;
    double idle_cpu_seconds = 0;  // user + system over the idle time, every thread
    long idle_wakeups = 0;        // context switches over the idle time, every thread
    long peak_rss_kib = 0;        // VmHWM after a whole session with one message
    long private_dirty_kib = 0;   // its private dirty memory then (smaps_rollup)
    // The screen after each step of the session's script (the model, on xterm-256color).
    std::vector<ScreenState> models;
};

// The same script on the terminal of paths.term: the bytes of the start-up to the first prompt
// and of the whole script, each beside the lower bound for that terminal's own description
// (read from its terminfo by the bench), worked out from `models` (measure_session's screens) in
// the form the terminal can show them, and beside the peer: ncurses drawing the same screens,
// step by step, through the same counter. `answers_black`: the terminal answers that its default
// background is its colour 0.
struct TerminalFigures {
    long start_up_bytes = 0, start_up_bound = 0, start_up_peer = 0;
    long session_bytes = 0, session_bound = 0, session_peer = 0;
    bool stand_in = false;       // no terminfo entry: bounded by vt100's, no peer
    int peer_differs = 0;        // steps where the peer's screen did not come out as the model's
    long peer_peak_rss_kib = 0;  // VmHWM of the peer after the whole session
    // The menu drawn again over the empty-command warning, the one step alone.
    long warning_redraw_bytes = 0, warning_redraw_peer = 0;
};
TerminalFigures measure_terminal(const SessionPaths& paths, bool answers_black,
                                 const std::vector<ScreenState>& models);

// The time from starting the program to its menu, less the start-up pauses, on a terminal that
// answers nothing and on one that answers as xterm does; beside the peer's from starting it to
// its first screen drawn (the same menu screen), on the same terminals. Medians of `runs`.
struct StartUpTimes {
    double quiet_ms = 0, answering_ms = 0;
    double peer_quiet_ms = 0, peer_answering_ms = 0;
};
StartUpTimes measure_start_up(const SessionPaths& paths, int runs);

// One message typed, then the idle, the warning and menu pass, the latency run and the exit.
SessionFigures measure_session(const SessionPaths& paths);

// The program appending one message to its log: wall time from the key that ends the closing
// pause to "Files written!", and the bytes it read meanwhile (rchar of /proc/<pid>/io, less the
// key), with an empty log and with `large_log` (linked in, cut back to its size after each
// session). The sessions alternate, `runs` of each, so that the disk's state weighs on both
// alike; medians, and the most read. Then one session of each under strace: the bytes read
// from the log and from /proc over the whole session. The same with an empty log in a folder
// crowded with message copies, one folder kept for all those sessions. Each session starts with
// the file system's earlier writes on the disk (syncfs), as a station's folder stands between
// two messages; but for `runs` more in a crowded folder of their own, each starting with its
// copies just made and not yet written out.
struct AppendInProgram {
    double median_ms = 0;
    long bytes_read = 0;
    long log_bytes_traced = 0;
    long proc_bytes_traced = 0;
};
struct AppendComparison {
    AppendInProgram empty, large;
    AppendInProgram crowded;           // an empty log in a folder of crowded_folder_files copies
    AppendInProgram crowded_unsynced;  // the same, its copies not yet on the disk
};
constexpr int crowded_folder_files = 50000;
AppendComparison measure_append_in_program(const SessionPaths& paths, const std::string& large_log,
                                           int runs);

}  // namespace novex::bench
