#include "tests/bench/session_figures.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/cp437.h"
#include "platform/testing/scratch_dir.h"
#include "tests/bench/log_append.h"
#include "tests/bench/lower_bound.h"
#include "tests/harness/pty_session.h"

namespace novex::bench {

namespace {

using e2e::PtySession;
using Pred = std::function<bool(const ScreenState&)>;
using Clock = std::chrono::steady_clock;

bool text_at(const ScreenState& s, int row, int column, std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i)
        if (s.at(row, column + static_cast<int>(i)).ch != static_cast<uint8_t>(text[i]))
            return false;
    return true;
}

Pred cursor_at(int row, int column) {
    return [=](const ScreenState& s) { return s.row == row && s.column == column; };
}

Pred shows(int row, int column, std::string text, int cursor_row, int cursor_column) {
    return [=](const ScreenState& s) {
        return text_at(s, row, column, text) && s.row == cursor_row && s.column == cursor_column;
    };
}

// The screen as text, for the message of a step that went wrong.
std::string picture(const PtySession& s) {
    const ScreenState now = s.screen();
    std::string rows = "cursor " + std::to_string(now.row) + "," + std::to_string(now.column) +
                       (now.cursor_visible ? "" : " (hidden)") + "\n";
    for (int r = 1; r <= screen_rows; ++r) {
        for (int c = 1; c <= screen_columns; ++c) {
            const uint8_t ch = now.at(r, c).ch;
            rows += ch >= 32 && ch < 127 ? static_cast<char>(ch) : '.';
        }
        rows += '\n';
    }
    return rows;
}

// Waits until nothing more has come for a while: the program is waiting.
void settle(PtySession& s, int quiet_ms = 40) {
    size_t before = s.output_bytes();
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(quiet_ms));
        const size_t now = s.output_bytes();
        if (now == before) return;
        before = now;
    }
}

// Books every step of a session: the bytes that came for it and the lower bound from the
// screen before it to the screen after it.
class Recorder {
  public:
    Recorder(PtySession& s, const BoundTerminal& t) : s_(s), t_(t) {}

    // A key's echo comes in one write that ends with the cursor's move, so once `ready` holds
    // for it a short quiet time is enough (`key`).
    void step(const std::string& name, std::string_view keys, const Pred& ready,
              double seconds = 20, bool key = false) {
        s_.send(keys);
        if (!s_.wait_until(ready, seconds))
            throw std::runtime_error("the program did not reach: " + name + "\n" + picture(s_));
        settle(s_, key ? 5 : 40);
        const ScreenState now = s_.screen();
        const size_t bytes = s_.output_bytes();
        steps_.push_back(Step{name, bytes_, bytes, step_bound(t_, shown_, now), now});
        shown_ = now;
        bytes_ = bytes;
    }

    // The rows of the table: the steps of each kind summed, each step's bound its share of the
    // bound of the whole run.
    std::vector<ScreenFigure> rows() const {
        std::vector<StepBound> bounds;
        for (const Step& st : steps_) bounds.push_back(st.bound);
        const std::vector<int> shares = chain_bounds(bounds);
        std::vector<ScreenFigure> out;
        for (size_t i = 0; i < steps_.size(); ++i) {
            const Step& st = steps_[i];
            if (std::getenv("NOVEX_BENCH_VERBOSE"))
                std::fprintf(stderr, "step %-46s bytes %7zu..%7zu bound %5d\n", st.name.c_str(),
                             st.from, st.to, shares[i]);
            auto row = std::find_if(out.begin(), out.end(),
                                    [&](const ScreenFigure& f) { return f.name == st.name; });
            if (row == out.end()) row = out.insert(out.end(), ScreenFigure{st.name});
            row->bytes += static_cast<long>(st.to - st.from);
            row->bound += shares[i];
            row->cells += st.bound.changed_cells;
            ++row->steps;
        }
        return out;
    }

    // Takes the screen as it is now without booking it (after steps that are not measured).
    void resync() {
        settle(s_);
        shown_ = s_.screen();
        bytes_ = s_.output_bytes();
    }

  private:
  public:
    struct Step {
        std::string name;
        size_t from, to;
        StepBound bound;
        ScreenState screen;  // as the terminal in memory shows it after the step
    };
    const std::vector<Step>& steps() const { return steps_; }

  private:
    std::vector<Step> steps_;
    PtySession& s_;
    const BoundTerminal& t_;
    std::optional<ScreenState> shown_;
    size_t bytes_ = 0;
};

std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

long field_of(const std::string& text, const std::string& name) {
    const size_t at = text.find(name);
    if (at == std::string::npos) return -1;
    return std::strtol(text.c_str() + at + name.size(), nullptr, 10);
}

// User and system time of every thread, in seconds, and their context switches.
struct Usage {
    double cpu = 0;
    long switches = 0;
};
Usage usage_of(pid_t pid) {
    Usage u;
    const std::string stat = slurp("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    if (close != std::string::npos) {
        std::istringstream fields(stat.substr(close + 2));
        std::string f;
        long utime = 0, stime = 0;
        for (int i = 3; i <= 15 && fields >> f; ++i) {
            if (i == 14) utime = std::stol(f);
            if (i == 15) stime = std::stol(f);
        }
        u.cpu = static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    if (DIR* d = opendir(tasks.c_str())) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.') continue;
            const std::string status = slurp(tasks + "/" + e->d_name + "/status");
            u.switches += std::max(0L, field_of(status, "voluntary_ctxt_switches:")) +
                          std::max(0L, field_of(status, "nonvoluntary_ctxt_switches:"));
        }
        closedir(d);
    }
    return u;
}

long bytes_read_by(pid_t pid) {
    return field_of(slurp("/proc/" + std::to_string(pid) + "/io"), "rchar:");
}

long writes_by(pid_t pid) {
    return field_of(slurp("/proc/" + std::to_string(pid) + "/io"), "syscw:");
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())));
    return v[i];
}

// Keys typed one at a time, each timed from its writing to the pty until the cursor has moved
// on; every `per_round` keys `reset` takes the cursor back to `column`.
Latency time_keys(PtySession& s, int row, int column, int keys, int per_round,
                  const std::string& reset) {
    std::vector<double> us;
    const size_t bytes_before = s.output_bytes();
    const long writes_before = writes_by(s.pid());
    size_t reset_bytes = 0;
    int resets = 0;
    for (int i = 0; i < keys; ++i) {
        const int k = i % per_round;
        if (k == 0 && i > 0) {
            const size_t b = s.output_bytes();
            s.send(reset);
            if (!s.wait_until(cursor_at(row, column), 20))
                throw std::runtime_error("the line was not reset");
            settle(s);
            reset_bytes += s.output_bytes() - b;
            ++resets;
        }
        const std::string key(1, static_cast<char>('a' + (i % 26)));
        const auto start = Clock::now();
        s.send(key);
        if (!s.wait_until(cursor_at(row, column + k + 1), 20)) throw std::runtime_error("no echo");
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    settle(s);
    Latency l;
    l.keys = keys;
    l.median_us = percentile(us, 0.5);
    l.p99_us = percentile(us, 0.99);
    l.bytes_per_key = static_cast<double>(s.output_bytes() - bytes_before - reset_bytes) / keys;
    // Each reset is one key too.
    l.writes_per_key = static_cast<double>(writes_by(s.pid()) - writes_before) /
                       static_cast<double>(keys + resets);
    return l;
}

e2e::PtyOptions options_for(const SessionPaths& paths, const std::string& binary,
                            const std::string& cwd) {
    e2e::PtyOptions o;
    o.binary = binary;
    o.cwd = cwd;
    o.term = paths.term;
    o.unset_env = {"COMSPEC"};
    return o;
}

void copy_samples(const SessionPaths& paths, const testing::ScratchDir& dir) {
    for (const char* name : {"help.txt", "bye.now"})
        dir.write(name, slurp(paths.samples + "/" + name));
}

const char* const menu_prompt = "ENTER YOUR COMMAND: ";
const char* const warning_redraw = "one menu pass (after the warning)";

Pred menu_ready() {
    return shows(21, 1, menu_prompt, 21, 21);
}

// The text lines of the message: twelve lines of ordinary traffic.
const char* const text_lines[12] = {
    "QST DE W1AW THE ARRL EMERGENCY NET MEETS TONIGHT AT EIGHT",
    "ON THREE POINT NINE NINE FIVE MHZ ALL STATIONS WELCOME",
    "PLEASE CHECK IN WITH NAME LOCATION AND POWER SOURCE",
    "NET CONTROL IS N1XYZ ALTERNATE IS K1ABC",
    "",
    "TRAFFIC FOR THE STATE SECTION WILL BE TAKEN FIRST",
    "THEN LOCAL TRAFFIC THEN INFORMAL CHECK INS",
    "==================================================",
    "73 AND GOOD DX",
    "REPLY VIA NTS TO W1AW",
    "THANK YOU FOR YOUR SUPPORT OF THE NATIONAL TRAFFIC SYSTEM",
    "SIGNED FOR THE SECTION MANAGER",
};

// The session's screens, from the start-up to the menu pass after the empty-command warning;
// `at_idle` runs while the program waits at the menu in between.
void run_script(Recorder& rec, const testing::ScratchDir& dir,
                const std::function<void()>& at_idle) {
    // Start-up: the loading line, the title box, the menu.
    const std::string start_up = "start-up to the first prompt";
    rec.step(
        start_up, "",
        [](const ScreenState& sc) { return text_at(sc, 10, 27, "LOADING NOVEX VERSION 2.93"); },
        30);
    rec.step(
        start_up, "",
        [](const ScreenState& sc) {
            return text_at(sc, 9, 31, "NOVEX VERSION 2.93") && sc.at(8, 20).ch == 201;
        },
        30);
    rec.step(start_up, "", menu_ready(), 30);

    rec.step("key: first character, menu prompt", "e", shows(21, 21, "e", 21, 22));
    rec.step("key: next character, menu prompt", "x", shows(21, 21, "ex", 21, 23));
    rec.step("key: Backspace at the end of a line", "\x7f", cursor_at(21, 22));

    // The header, typed in place on rows 3 and 4.
    rec.step("header entry: start (Enter at the menu)", "\r",
             [](const ScreenState& sc) { return sc.row == 3 && sc.column == 21; });
    struct Field {
        int row, column;
        std::string typed;
    };
    const Field header[] = {{3, 21, "w1aw"},  {3, 46, "k1abc"}, {3, 64, "r"}, {3, 78, "hx"},
                            {4, 11, "jan 5"}, {4, 38, "1830z"}, {4, 70, "42"}};
    rec.step("key: first character, header field", "w", shows(3, 21, "w", 3, 22));
    rec.step("key: next character, header field", "1", shows(3, 21, "w1", 3, 23));
    for (size_t i = 0; i < std::size(header); ++i) {
        const Field& f = header[i];
        const std::string rest = i == 0 ? f.typed.substr(2) : f.typed;
        const int typed_end = f.column + static_cast<int>(f.typed.size());
        rec.step("typing: the rest of a field at once", rest,
                 shows(f.row, f.column, f.typed, f.row, typed_end));
        if (i + 1 < std::size(header))
            rec.step("header entry: Enter to the next field", "\r",
                     cursor_at(header[i + 1].row, header[i + 1].column));
    }

    // The addressee block on row 5, then the review.
    const std::pair<std::string, std::string> addressee[] = {
        {"TO: ", "w. smith"},
        {"Address Line 1 : ", "12 elm st"},
        {"Address Line 2 : ", "apt 4"},
        {"City : ", "newington"},
        {"STATE : ", "ct"},
        {"Zip Code : ", "06111"},
        {"Telephone [(AREA CODE)XXX-XXXX] : ", "(860)594-0200"},
        {"From: ", "mary jones"},
        {"CALL SIGN OR [NONE] :", "n1xyz"},
    };
    rec.step("addressee: first prompt (TO:)", "\r", shows(5, 1, "TO: ", 5, 5));
    rec.step("key: first character, addressee prompt", "w", shows(5, 5, "w", 5, 6));
    rec.step("key: next character, addressee prompt", ".", shows(5, 5, "w.", 5, 7));
    for (size_t i = 0; i < std::size(addressee); ++i) {
        const auto& [prompt, typed] = addressee[i];
        const int start = 1 + static_cast<int>(prompt.size());
        const std::string rest = i == 0 ? typed.substr(2) : typed;
        rec.step("typing: the rest of a field at once", rest,
                 shows(5, start, typed, 5, start + static_cast<int>(typed.size())));
        if (i + 1 < std::size(addressee)) {
            const std::string& next = addressee[i + 1].first;
            rec.step("addressee: next prompt (wipe and prompt)", "\r",
                     shows(5, 1, next, 5, 1 + static_cast<int>(next.size())));
        }
    }
    const std::string question = "Is the Above Data Correct? [Y for Yes / N for No]: ";
    rec.step("review screen and question", "\r", shows(13, 1, question, 13, 52));
    rec.step("key: first character, review answer", "y", shows(13, 52, "y", 13, 53));

    // The text: instructions, the ruler, twelve lines with their editing, the signature.
    const std::string start_prompt = "PRESS ENTER TO BEGIN MESSAGE: ";
    rec.step("text entry: instructions and start prompt", "\r", shows(8, 1, start_prompt, 8, 31));
    rec.step("key: first character, start prompt", "o", shows(8, 31, "o", 8, 32));
    rec.step("key: next character, start prompt", "k", shows(8, 31, "ok", 8, 33));
    rec.step("text entry: ruler and first line prompt", "\r", [](const ScreenState& sc) {
        return text_at(sc, 5, 1, " ----|----|") && text_at(sc, 6, 1, "> ") && sc.row == 6 &&
               sc.column == 3;
    });
    const std::string long_line =
        "qst qst de w1aw the long line for the editing keys, sixty ch";  // 60 characters
    rec.step("key: first character, text line", "q", shows(6, 3, "q", 6, 4));
    rec.step("key: next character, text line", "s", shows(6, 3, "qs", 6, 5));
    rec.step("typing: the rest of a field at once", long_line.substr(2),
             shows(6, 3, long_line, 6, 63));
    std::string lefts;
    for (int i = 0; i < 30; ++i) lefts += "\033[D";
    rec.step("typing: thirty Left arrows at once", lefts, cursor_at(6, 33));
    rec.step("key: Ins (insert cursor)", "\033[2~",
             [](const ScreenState& sc) { return sc.start_line == 0 && sc.row == 6; });
    rec.step("key: insert in the middle of a line", "X", [&](const ScreenState& sc) {
        return sc.at(6, 33).ch == 'X' && text_at(sc, 6, 34, long_line.substr(30)) &&
               sc.column == 34;
    });
    rec.step("key: Backspace in the middle of a line", "\x7f", shows(6, 3, long_line, 6, 33));
    rec.step("key: Esc on a long line (60 characters)", "\033", [](const ScreenState& sc) {
        return sc.row == 6 && sc.column == 3 && sc.at(6, 3).ch == ' ' && sc.at(6, 62).ch == ' ';
    });
    const std::string twelve = "text screen: twelve lines, typed key by key";
    for (int n = 1; n <= 12; ++n) {
        const std::string line = text_lines[n - 1];
        const int row = 5 + n;
        for (size_t k = 0; k < line.size(); ++k)
            rec.step(twelve, line.substr(k, 1), cursor_at(row, 4 + static_cast<int>(k)), 20, true);
        const std::string label = (n < 10 ? "   " : "  ") + std::to_string(n);
        const Pred ready = n < 12 ? Pred([=](const ScreenState& sc) {
            return text_at(sc, row, 77, label) && text_at(sc, row + 1, 1, "> ") &&
                   sc.row == row + 1 && sc.column == 3;
        })
                                  : Pred([=](const ScreenState& sc) {
                                        return text_at(sc, row, 77, label) &&
                                               text_at(sc, 18, 1, "TYPE YOUR SIGNATURE: ") &&
                                               sc.row == 18 && sc.column == 22;
                                    });
        rec.step(twelve, "\r", ready);
    }
    rec.step("key: first character, signature", "m", shows(18, 22, "m", 18, 23));
    rec.step("key: next character, signature", "a", shows(18, 22, "ma", 18, 24));
    rec.step("typing: the rest of a field at once", "ry", shows(18, 22, "mary", 18, 26));
    rec.step("closing message", "\r", [](const ScreenState& sc) {
        return text_at(sc, 19, 1, "End of Message, writing to file: NOVEX.TXT");
    });
    rec.step("files written (pause ended by a key)", " ", [](const ScreenState& sc) {
        return text_at(sc, 5, 1, "Files written!") && text_at(sc, 6, 1, "PRESS ENTER: ") &&
               sc.row == 6;
    });
    rec.step("menu pass after a message", "\r", menu_ready());

    // A help file of sixty lines through the command interpreter: the text window scrolls.
    {
        std::string help;
        for (int n = 1; n <= 60; ++n)
            help += "HELP LINE " + std::to_string(n) +
                    ": THE TEXT WINDOW SCROLLS AS THIS FILE IS SHOWN\r\n";
        dir.write("help.txt", help);
    }
    const std::string help_prompt = "PRESS ENTER KEY TO CONTINUE: ";
    rec.step("help: sixty lines through the interpreter", "h\r",
             shows(24, 1, help_prompt, 24, 1 + static_cast<int>(help_prompt.size())));
    rec.step("menu pass after the help text", "\r", menu_ready());

    at_idle();

    rec.step("empty-command warning", "\r", [](const ScreenState& sc) {
        return text_at(sc, 8, 1, "YOU PRESSED ENTER WITHOUT ANY COMMAND!  TRY AGAIN...");
    });
    rec.step(warning_redraw, "", [](const ScreenState& sc) {
        return text_at(sc, 21, 1, menu_prompt) && sc.row == 21 && sc.column == 21 &&
               sc.at(8, 1).ch == ' ';
    });
}

}  // namespace

SessionFigures measure_session(const SessionPaths& paths) {
    const BoundTerminal terminal = BoundTerminal::load(paths.term, true);
    SessionFigures figures;
    testing::ScratchDir dir;
    copy_samples(paths, dir);
    PtySession s(options_for(paths, paths.novex, dir.path()));
    Recorder rec(s, terminal);

    run_script(rec, dir, [&] {
        // Waiting for a key: no work, no wake-ups.
        const Usage before = usage_of(s.pid());
        const auto start = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(3));
        const Usage after = usage_of(s.pid());
        figures.idle_seconds = std::chrono::duration<double>(Clock::now() - start).count();
        figures.idle_cpu_seconds = after.cpu - before.cpu;
        figures.idle_wakeups = after.switches - before.switches;
    });
    for (const auto& step : rec.steps()) figures.models.push_back(step.screen);

    figures.novex = time_keys(s, 21, 21, 1000, 50, "\x15");
    figures.peak_rss_kib =
        field_of(slurp("/proc/" + std::to_string(s.pid()) + "/status"), "VmHWM:");
    figures.private_dirty_kib =
        field_of(slurp("/proc/" + std::to_string(s.pid()) + "/smaps_rollup"), "Private_Dirty:");
    rec.resync();
    s.send("\x15x\r");
    if (s.wait_exit(30) != 0) throw std::runtime_error("the program did not end with status 0");
    figures.screens = rec.rows();

    // The bare echo program, timed the same way.
    {
        testing::ScratchDir echo_dir;
        PtySession echo(options_for(paths, paths.raw_echo, echo_dir.path()));
        echo.send("\r");
        settle(echo);
        figures.echo = time_keys(echo, echo.screen().row, 1, 1000, 50, "\r");
    }
    return figures;
}

namespace {

// The screens as the peer reads them: each cell's code point (four bytes, little-endian) and
// attribute, then the cursor.
void write_peer_screens(const std::string& path, const std::vector<ScreenState>& screens) {
    std::string bytes;
    for (const ScreenState& s : screens) {
        for (const Cell& cell : s.cells) {
            const char32_t u = cp437_to_unicode(cell.ch);
            for (int k = 0; k < 4; ++k) bytes += static_cast<char>((u >> (8 * k)) & 0xff);
            bytes += static_cast<char>(cell.attr);
        }
        for (int v : {s.row, s.column, s.cursor_visible ? 1 : 0, s.start_line, s.stop_line})
            bytes += static_cast<char>(v);
    }
    std::ofstream(path, std::ios::binary) << bytes;
}

bool same_characters(const ScreenState& a, const ScreenState& b) {
    for (size_t i = 0; i < a.cells.size(); ++i) {
        const uint8_t x = a.cells[i].ch == 0 ? ' ' : a.cells[i].ch;
        const uint8_t y = b.cells[i].ch == 0 ? ' ' : b.cells[i].ch;
        if (x != y) return false;
    }
    return !b.cursor_visible ||
           (a.row == b.row && std::min(a.column, 80) == std::min(b.column, 80));
}

}  // namespace

namespace {

// The start-up pauses: the loading line's 18 clock ticks and the title box's 36.
constexpr double pauses_ms = 54 * 65536.0 / 1193182.0 * 1000.0;

double median_of(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

StartUpTimes measure_start_up(const SessionPaths& paths, int runs) {
    StartUpTimes t;
    testing::ScratchDir dir;
    copy_samples(paths, dir);
    std::optional<ScreenState> menu;
    for (const e2e::Answers answers : {e2e::Answers::Nothing, e2e::Answers::XtermLight}) {
        std::vector<double> novex, peer;
        for (int run = 0; run < runs; ++run) {
            e2e::PtyOptions options = options_for(paths, paths.novex, dir.path());
            options.answers = answers;
            const auto start = Clock::now();
            PtySession s(options);
            if (!s.wait_until(menu_ready(), 30)) throw std::runtime_error("no menu");
            novex.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - start).count() -
                pauses_ms);
            if (!menu) {
                menu = s.screen();
                write_peer_screens(dir.file("menu"), {*menu});
            }
            s.send("x\r");
            s.wait_exit(30);

            e2e::PtyOptions peer_options = options_for(paths, paths.peer, dir.path());
            peer_options.args = {dir.file("menu")};
            peer_options.answers = answers;
            const auto peer_start = Clock::now();
            PtySession p(peer_options);
            if (!p.wait_until([&](const ScreenState& now) { return same_characters(now, *menu); },
                              30))
                throw std::runtime_error("the peer drew no menu");
            peer.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - peer_start).count());
            p.send("n");
            p.wait_exit(30);
        }
        const bool quiet = answers == e2e::Answers::Nothing;
        (quiet ? t.quiet_ms : t.answering_ms) = median_of(novex);
        (quiet ? t.peer_quiet_ms : t.peer_answering_ms) = median_of(peer);
    }
    return t;
}

TerminalFigures measure_terminal(const SessionPaths& paths, bool answers_black,
                                 const std::vector<ScreenState>& models) {
    BoundTerminal terminal = BoundTerminal::load(paths.term, true);
    terminal.default_black = terminal.default_black || answers_black;
    testing::ScratchDir dir;
    copy_samples(paths, dir);
    e2e::PtyOptions options = options_for(paths, paths.novex, dir.path());
    options.answers_black_background = answers_black;
    PtySession s(options);
    Recorder rec(s, terminal);
    run_script(rec, dir, [] {});
    const auto& steps = rec.steps();
    if (steps.size() != models.size())
        throw std::runtime_error("TERM=" + paths.term + ": the session went another way");
    // The bound from the model's screens, as this terminal can show them.
    std::vector<StepBound> bounds;
    std::vector<ScreenState> shown;
    std::optional<ScreenState> before;
    for (const ScreenState& model : models) {
        shown.push_back(shown_form(terminal, model));
        bounds.push_back(step_bound(terminal, before, shown.back()));
        before = shown.back();
    }
    const std::vector<int> shares = chain_bounds(bounds);
    TerminalFigures f;
    f.stand_in = terminal.stand_in;
    for (size_t i = 0; i < steps.size(); ++i) {
        const long bytes = static_cast<long>(steps[i].to - steps[i].from);
        if (i < 3) {  // the loading line, the title box, the menu
            f.start_up_bytes += bytes;
            f.start_up_bound += shares[i];
        }
        if (steps[i].name == warning_redraw) f.warning_redraw_bytes = bytes;
        f.session_bytes += bytes;
        f.session_bound += shares[i];
    }
    s.send("\x15x\r");
    s.wait_exit(30);
    if (terminal.stand_in) return f;

    // The peer: the same screens, one step per byte sent, counted the same way.
    write_peer_screens(dir.file("screens"), shown);
    e2e::PtyOptions peer_options = options_for(paths, paths.peer, dir.path());
    peer_options.args = {dir.file("screens")};
    if (answers_black) peer_options.args.push_back("--default-black");
    peer_options.answers_black_background = answers_black;
    PtySession peer(peer_options);
    size_t from = 0;
    for (size_t i = 0; i < shown.size(); ++i) {
        if (i > 0) peer.send("n");
        const ScreenState& want = shown[i];
        if (!peer.wait_until([&](const ScreenState& now) { return same_characters(now, want); }, 5))
            ++f.peer_differs;
        settle(peer, i < 3 ? 40 : 10);
        const size_t to = peer.output_bytes();
        const long bytes = static_cast<long>(to - from);
        if (i < 3) f.start_up_peer += bytes;
        if (steps[i].name == warning_redraw) f.warning_redraw_peer = bytes;
        f.session_peer += bytes;
        from = to;
    }
    f.peer_peak_rss_kib =
        field_of(slurp("/proc/" + std::to_string(peer.pid()) + "/status"), "VmHWM:");
    peer.send("n");
    peer.wait_exit(30);
    return f;
}

namespace {

// The log for one session: an empty file, or `large_log` linked in (cut back to its size
// afterwards).
void put_log(const testing::ScratchDir& dir, const std::string& large_log) {
    if (large_log.empty()) {
        dir.write("NOVEX.TXT", "");
        return;
    }
    if (::link(large_log.c_str(), dir.file("NOVEX.TXT").c_str()) != 0)
        throw std::runtime_error("cannot link the log " + large_log);
}

// Bytes read by read() and pread64() in an strace log (-y): from NOVEX.TXT, and from /proc.
struct TracedReads {
    long log = 0, proc = 0;
};
TracedReads traced_reads(const std::string& trace) {
    TracedReads t;
    std::istringstream lines(slurp(trace));
    std::string line;
    while (std::getline(lines, line)) {
        const size_t open = line.find('<'), close = line.find('>');
        const size_t equals = line.rfind(") = ");
        if (open == std::string::npos || close == std::string::npos || equals == std::string::npos)
            continue;
        const std::string path = line.substr(open + 1, close - open - 1);
        const long n = std::strtol(line.c_str() + equals + 4, nullptr, 10);
        if (n <= 0) continue;
        if (path.size() >= 10 && path.compare(path.size() - 10, 10, "/NOVEX.TXT") == 0) t.log += n;
        if (path.rfind("/proc/", 0) == 0) t.proc += n;
    }
    return t;
}

// A busy station's folder: the copies of many earlier messages.
void write_copies(const testing::ScratchDir& dir) {
    for (int k = 0; k < crowded_folder_files; ++k) dir.write(std::to_string(100000 + k), "");
}

// Where one session writes: a folder of its own, made for it and removed after it; or `shared`,
// a folder kept from session to session, from which the session's log and copy are removed
// after it.
struct SessionFolder {
    const testing::ScratchDir* shared = nullptr;
    bool crowded = false;   // its own folder holds crowded_folder_files copies
    bool unsynced = false;  // the session starts with the earlier writes not yet on the disk
};

// One session writing one message; the time and the bytes read (rchar) are added to `ms` and
// `read`. Under `trace` (a file name), the program runs under strace, its reads noted there.
void append_once(const SessionPaths& paths, const std::string& large_log, std::vector<double>& ms,
                 std::vector<long>& read, const std::string& trace = "",
                 const SessionFolder& where = {}) {
    std::optional<testing::ScratchDir> own;
    if (where.shared == nullptr) own.emplace();
    const testing::ScratchDir& dir = where.shared != nullptr ? *where.shared : *own;
    // Even a session whose folder is not synced starts with what came before it on the disk:
    // only its own copies are not.
    if (where.unsynced) sync_file_system_of(dir.path().string());
    copy_samples(paths, dir);
    put_log(dir, large_log);
    if (where.crowded) write_copies(dir);
    // The folder as it stands between two messages, every earlier write long on the disk (the
    // copies, the last session's folder removed): the append's syncs then pay for its own
    // writes only, whatever was written just before the session.
    if (!where.unsynced) sync_file_system_of(dir.path().string());
    const uint64_t size = large_log.empty() ? 0 : std::filesystem::file_size(large_log);
    e2e::PtyOptions options = options_for(paths, paths.novex, dir.path());
    if (!trace.empty()) {
        options.binary = "/usr/bin/strace";
        options.args = {"-f",          "-y", "-e",  "trace=read,pread64", "-e",
                        "signal=none", "-o", trace, paths.novex};
    }
    {
        PtySession s(options);
        if (!s.wait_until(menu_ready(), 30)) throw std::runtime_error("no menu");
        // A message numbered 42, every other field empty, the one line END, typed ahead.
        s.send("e\r" + std::string(6, '\r') + "42\r" + std::string(9, '\r') + "y\r\rEND\r\r");
        if (!s.wait_for(19, 1, "End of Message, writing to file: NOVEX.TXT", 30))
            throw std::runtime_error("no closing message\n" + picture(s));
        settle(s);
        const long before = bytes_read_by(s.pid());
        const auto start = Clock::now();
        s.send(" ");
        if (!s.wait_for(5, 1, "Files written!", 30))
            throw std::runtime_error("no files written\n" + picture(s));
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        settle(s);
        read.push_back(bytes_read_by(s.pid()) - before - 1);
        s.send("\rx\r");
        s.wait_exit(30);
    }
    if (!large_log.empty() && ::truncate(large_log.c_str(), static_cast<off_t>(size)) != 0)
        throw std::runtime_error("cannot cut the log back");
    if (where.shared != nullptr) {
        std::filesystem::remove(dir.file("42"));
        std::filesystem::remove(dir.file("NOVEX.TXT"));
    }
}

AppendInProgram summary(const std::vector<double>& ms, const std::vector<long>& read) {
    AppendInProgram a;
    a.median_ms = percentile(ms, 0.5);
    a.bytes_read = *std::max_element(read.begin(), read.end());
    return a;
}

}  // namespace

AppendComparison measure_append_in_program(const SessionPaths& paths, const std::string& large_log,
                                           int runs) {
    std::vector<double> empty_ms, large_ms, crowded_ms, unsynced_ms;
    std::vector<long> empty_read, large_read, crowded_read, unsynced_read;
    // One crowded folder for every crowded session, as a station keeps it: no session of the
    // comparison follows the making or removing of 50,000 files.
    testing::ScratchDir crowded;
    write_copies(crowded);
    for (int run = 0; run < runs; ++run) {
        append_once(paths, "", empty_ms, empty_read);
        append_once(paths, large_log, large_ms, large_read);
        append_once(paths, "", crowded_ms, crowded_read, "", {.shared = &crowded});
    }
    // The crowded folder as the sessions had it before they were synced: its copies just made.
    for (int run = 0; run < runs; ++run)
        append_once(paths, "", unsynced_ms, unsynced_read, "", {.crowded = true, .unsynced = true});
    AppendComparison c{summary(empty_ms, empty_read), summary(large_ms, large_read),
                       summary(crowded_ms, crowded_read), summary(unsynced_ms, unsynced_read)};
    // Once more each under strace, for the reads by file.
    testing::ScratchDir traces;
    std::vector<double> unused_ms;
    std::vector<long> unused_read;
    for (AppendInProgram* a : {&c.empty, &c.large}) {
        const std::string trace = traces.file("trace");
        append_once(paths, a == &c.empty ? "" : large_log, unused_ms, unused_read, trace);
        const TracedReads t = traced_reads(trace);
        a->log_bytes_traced = t.log;
        a->proc_bytes_traced = t.proc;
    }
    return c;
}

}  // namespace novex::bench
