// What the fault and signal tests share: one message typed into the real program up to any of
// its stages, its record as the files must hold it, the program run from a shell that notes the
// terminal's modes before and after, and the program's own process found among the shell's
// children.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "record/testing/worked_example.h"
#include "tests/harness/pty_session.h"

namespace novex::e2e::reliability {

using Message = testing::WorkedExample;

// Where the program waits when a test steps in. Writing has no wait of its own: it is reached
// by a message copy that cannot take its bytes (see the signal tests).
enum class Stage { Menu, Header, Addressee, Review, Text, Writing, Shell };

inline const char* stage_name(Stage s) {
    switch (s) {
        case Stage::Menu:
            return "Menu";
        case Stage::Header:
            return "Header";
        case Stage::Addressee:
            return "Addressee";
        case Stage::Review:
            return "Review";
        case Stage::Text:
            return "Text";
        case Stage::Writing:
            return "Writing";
        case Stage::Shell:
            return "Shell";
    }
    return "?";
}

inline void PrintTo(Stage s, std::ostream* os) {
    *os << stage_name(s);
}

inline std::string blanks(size_t n) {
    return std::string(n, ' ');
}

// The worked example's record with `number` (as the files hold it) for its message number; the
// log's has the empty line after END.
inline std::string record(const std::string& number, bool log) {
    std::string out;
    const auto line = [&](const std::string& t) { out += t + "\r\n"; };
    line(std::string(78, '='));
    line("YOUR CALL: N0CALL" + blanks(11) + " ORIGIN CALL: N0ORIG" + blanks(8) +
         " PRIORITY: ROUTINE" + blanks(10) + " HANDLE: HXG");
    std::string third =
        "DATE: MAR 5" + blanks(3) + " UTC TIME: 1830Z" + blanks(12) + " MESSAGE NUMBER: " + number;
    line(third);
    line(std::string(78, '='));
    line("ADDRESS HEADER");
    line(blanks(75));
    line("FROM: CLUB STATION" + blanks(10) + " FROM CALL: NONE");
    for (const char* l :
         {"TO: PAT SAMPLE", "Address: 12 ELM STREET", "Address: APT 3", "City: SPRINGFIELD",
          "State: IL", "Zip Code: 12345", "Telephone: (555)555-0100", "MESSAGE TXT"})
        line(l);
    line(blanks(75));
    for (const char* l : {"HAPPY BIRTHDAY FROM", "ALL OF US", "END"}) line(l);
    if (log) line("");
    line("BREAK TEXT" + blanks(4) + "SAMPLE CLUB");
    return out;
}

// What had been typed of the message when the program stopped waiting at `stage`, upper-cased
// as the files hold it; the fields not reached are empty. Nothing at the menu or in the shell.
struct Typed {
    std::vector<std::string> header = std::vector<std::string>(7);
    std::vector<std::string> addressee = std::vector<std::string>(9);
    std::vector<std::string> text = std::vector<std::string>(12);
    std::string signature;
    bool anything = false;
};

inline std::string upper(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

inline Typed typed_until(const Message& m, Stage stage) {
    Typed t;
    if (stage == Stage::Menu || stage == Stage::Shell) return t;
    t.anything = true;
    const size_t header = stage == Stage::Header ? 3 : 7;
    for (size_t i = 0; i < header; ++i) t.header[i] = upper(m.header[i]);
    if (stage == Stage::Header) return t;
    const size_t addressee = stage == Stage::Addressee ? 3 : 9;
    for (size_t i = 0; i < addressee; ++i) t.addressee[i] = upper(m.addressee[i]);
    if (stage == Stage::Addressee || stage == Stage::Review) return t;
    const size_t text = stage == Stage::Text ? 1 : m.text.size();
    for (size_t i = 0; i < text; ++i) t.text[i] = upper(m.text[i]);
    if (stage == Stage::Writing) t.signature = upper(m.signature);
    return t;
}

// The log's record of what was typed: labels, fields padded to the next 14-column zone where
// the layout says so, the text up to END (then one empty line) or all twelve lines.
inline std::string record_of(const Typed& t) {
    std::string out, line;
    const auto zone = [&](const std::string& text) {
        line += text;
        line += std::string(14 - line.size() % 14, ' ');
    };
    const auto end = [&](const std::string& text) {
        out += line + text + "\r\n";
        line.clear();
    };
    const std::vector<std::string>& h = t.header;
    const std::vector<std::string>& a = t.addressee;
    end(std::string(78, '='));
    line = "YOUR CALL: ";
    zone(h[0]);
    line += " ORIGIN CALL: ";
    zone(h[1]);
    line += " PRIORITY: ";
    zone(h[2]);
    line += " HANDLE: ";
    end(h[3]);
    line = "DATE: ";
    zone(h[4]);
    line += " UTC TIME: ";
    zone(h[5]);
    line += " MESSAGE NUMBER: ";
    end(h[6]);
    end(std::string(78, '='));
    end("ADDRESS HEADER");
    end(blanks(75));
    line = "FROM: ";
    zone(a[7]);
    line += " FROM CALL: ";
    end(a[8]);
    const char* labels[] = {
        "TO: ", "Address: ", "Address: ", "City: ", "State: ", "Zip Code: ", "Telephone: "};
    for (size_t i = 0; i < 7; ++i) end(labels[i] + a[i]);
    end("MESSAGE TXT");
    end(blanks(75));
    size_t lines = 12;
    for (size_t i = 0; i < 12; ++i) {
        if (t.text[i] == "END") {
            lines = i + 1;
            break;
        }
    }
    for (size_t i = 0; i < lines; ++i) end(t.text[i]);
    if (lines < 12) end("");
    line = "BREAK TEXT ";
    zone("");
    end(t.signature);
    return out;
}

// The rescue file's bytes after one end at `stage`: the record of what was typed, else nothing.
inline std::string rescued_at(const Message& m, Stage stage) {
    const Typed t = typed_until(m, stage);
    return t.anything ? record_of(t) : std::string();
}

// Whether the screen holds `text`, read row after row as one text: a report that reached the
// end of a row goes on at the start of the next.
inline bool row_holds(const ScreenState& screen, const std::string& text) {
    std::string all;
    for (int row = 1; row <= screen_rows; ++row)
        for (int col = 1; col <= screen_columns; ++col)
            all += static_cast<char>(screen.at(row, col).ch);
    return all.find(text) != std::string::npos;
}

// Waits until the screen holds `text`.
inline ::testing::AssertionResult shows_text(PtySession& s, const std::string& text,
                                             double seconds = 20) {
    if (s.wait_until([&](const ScreenState& now) { return row_holds(now, text); }, seconds))
        return ::testing::AssertionSuccess();
    std::string rows;
    const ScreenState now = s.screen();
    for (int row = 1; row <= screen_rows; ++row) {
        rows += "\n  |";
        for (int col = 1; col <= screen_columns; ++col) {
            const uint8_t c = now.at(row, col).ch;
            rows += (c >= 32 && c < 127) ? static_cast<char>(c) : '.';
        }
        rows += "|";
    }
    return ::testing::AssertionFailure() << "the screen does not show \"" << text << "\":" << rows;
}

inline ::testing::AssertionResult cursor_at(PtySession& s, int row, int column,
                                            double seconds = 20) {
    if (s.wait_until([&](const ScreenState& now) { return now.row == row && now.column == column; },
                     seconds))
        return ::testing::AssertionSuccess();
    const ScreenState now = s.screen();
    return ::testing::AssertionFailure() << "the cursor stands at " << now.row << "," << now.column
                                         << ", not " << row << "," << column;
}

// Where each header field is typed.
constexpr int header_places[7][2] = {{3, 21}, {3, 46}, {3, 64}, {3, 78}, {4, 11}, {4, 38}, {4, 70}};

inline const char* const addressee_prompts[] = {
    "TO: ",
    "Address Line 1 : ",
    "Address Line 2 : ",
    "City : ",
    "STATE : ",
    "Zip Code : ",
    "Telephone [(AREA CODE)XXX-XXXX] : ",
    "From: ",
    "CALL SIGN OR [NONE] :",
};

// Types the message from the menu up to `stage`, and returns once the program waits there:
// the menu's prompt; the fourth header field; the fourth addressee prompt; the review
// question; the second text line; the interactive DOS shell's prompt. For Writing everything
// is typed, the signature included, and nothing more is waited for; `last_enter` false leaves
// the signature's Enter to the caller.
inline ::testing::AssertionResult type_until(PtySession& s, const Message& m, Stage stage,
                                             bool last_enter = true) {
    using ::testing::AssertionFailure;
    using ::testing::AssertionSuccess;
    if (!s.wait_for(21, 1, "ENTER YOUR COMMAND: ", 30)) return AssertionFailure() << "no menu";
    if (auto at = cursor_at(s, 21, 21); !at) return at;
    if (stage == Stage::Menu) return AssertionSuccess();
    if (stage == Stage::Shell) {
        s.send("d\r");
        if (!s.wait_for(2, 1, "Type EXIT AND THEN [ENTER] TO RETURN TO NOVEX", 20))
            return AssertionFailure() << "no DOS shell";
        if (!s.wait_until([](const ScreenState& now) {
                return now.row == 3 && now.column > 3 && now.at(3, now.column - 1).ch == '>';
            }))
            return AssertionFailure() << "no prompt in the DOS shell";
        return AssertionSuccess();
    }
    s.send("e\r");
    for (size_t i = 0; i < m.header.size(); ++i) {
        if (auto at = cursor_at(s, header_places[i][0], header_places[i][1]); !at)
            return at << " for header field " << i + 1;
        if (stage == Stage::Header && i == 3) return AssertionSuccess();
        s.send(m.header[i] + "\r");
    }
    for (size_t i = 0; i < m.addressee.size(); ++i) {
        const std::string prompt = addressee_prompts[i];
        if (!s.wait_for(5, 1, prompt, 20)) return AssertionFailure() << "no prompt " << prompt;
        if (auto at = cursor_at(s, 5, 1 + static_cast<int>(prompt.size())); !at) return at;
        if (stage == Stage::Addressee && i == 3) return AssertionSuccess();
        s.send(m.addressee[i] + "\r");
    }
    if (!s.wait_for(13, 1, "Is the Above Data Correct?", 20))
        return AssertionFailure() << "no review question";
    if (auto at = cursor_at(s, 13, 52); !at) return at;
    if (stage == Stage::Review) return AssertionSuccess();
    s.send("y\r");
    if (!s.wait_for(8, 1, "PRESS ENTER TO BEGIN MESSAGE: ", 20))
        return AssertionFailure() << "no start prompt";
    s.send("\r");
    for (size_t i = 0; i < m.text.size(); ++i) {
        if (auto at = cursor_at(s, 6 + static_cast<int>(i), 3); !at)
            return at << " for text line " << i + 1;
        if (stage == Stage::Text && i == 1) return AssertionSuccess();
        s.send(m.text[i] + "\r");
    }
    if (!s.wait_for(6 + static_cast<int>(m.text.size()), 1, "TYPE YOUR SIGNATURE: ", 20))
        return AssertionFailure() << "no signature prompt";
    s.send(m.signature + (last_enter ? "\r" : ""));
    return AssertionSuccess();
}

// After the signature: "Files written!", Enter, the menu again, and X. Returns the exit status.
inline int files_written_then_exit(PtySession& s, ::testing::AssertionResult* seen = nullptr) {
    ::testing::AssertionResult written = shows_text(s, "Files written!", 30);
    if (seen) *seen = written;
    if (!written) return -1;
    if (!s.wait_for(6, 1, "PRESS ENTER: ", 20)) return -1;
    s.send("\r");
    if (!s.wait_for(21, 1, "ENTER YOUR COMMAND: ", 20) || !cursor_at(s, 21, 21)) return -1;
    s.send("x\r");
    return s.wait_exit(30);
}

// The closing wait drops keys typed before it begins: a key a second until the program ends.
inline void keys_until_exit(PtySession& s) {
    for (int tries = 0; tries < 20 && !s.exited(); ++tries) {
        s.send(" ");
        if (s.wait_exit(1) != -1) return;
    }
}

// The program run from a shell that notes the terminal's modes (`stty -g` on the pty) in
// .before before the program starts and in .after once it has ended, and keeps its standard
// error in .stderr, all in `notes` (the working folder when empty); `before_program`, shell
// commands ending in "; ", runs between (a resource limit).
inline PtyOptions noting_modes(const std::string& dir, std::vector<std::string> env = {},
                               std::string notes = {}, const std::string& before_program = {}) {
    if (notes.empty()) notes = dir;
    PtyOptions o;
    o.cwd = dir;
    o.env = std::move(env);
    o.unset_env = {"COMSPEC"};
    o.binary = "/bin/sh";
    o.args = {"-c", "stty -g > '" + notes + "/.before'; " + before_program + "'" + novex_binary() +
                        "' 2>'" + notes + "/.stderr'; status=$?; stty -g > '" + notes +
                        "/.after'; exit $status"};
    return o;
}

// The program's own process, the shell's child named novex: signals go to it, not the shell.
inline pid_t program_pid(pid_t shell) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        if (DIR* proc = opendir("/proc")) {
            while (dirent* entry = readdir(proc)) {
                const char* name = entry->d_name;
                if (name[0] < '0' || name[0] > '9') continue;
                std::ifstream stat(std::string("/proc/") + name + "/stat");
                std::string line;
                std::getline(stat, line);
                const size_t open = line.find('(');
                const size_t close = line.rfind(')');
                if (open == std::string::npos || close == std::string::npos) continue;
                std::istringstream rest(line.substr(close + 2));
                char state = 0;
                pid_t parent = 0;
                rest >> state >> parent;
                if (parent == shell && line.substr(open + 1, close - open - 1) == "novex") {
                    const auto pid = static_cast<pid_t>(std::atoi(name));  // before closedir
                    closedir(proc);
                    return pid;
                }
            }
            closedir(proc);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

// The files a process holds open, as the paths they lead to.
inline std::vector<std::string> open_files(pid_t pid) {
    std::vector<std::string> out;
    const std::string dir = "/proc/" + std::to_string(pid) + "/fd";
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            char target[4096];
            const ssize_t n = readlink((dir + "/" + e->d_name).c_str(), target, sizeof target - 1);
            if (n > 0) out.emplace_back(target, static_cast<size_t>(n));
        }
        closedir(d);
    }
    return out;
}

// Waits until the process holds every one of `paths` open.
inline bool holds_open(pid_t pid, const std::vector<std::string>& paths, double seconds = 30) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<long>(seconds * 1000));
    while (std::chrono::steady_clock::now() < deadline) {
        const std::vector<std::string> open = open_files(pid);
        bool all = true;
        for (const std::string& p : paths) {
            bool found = false;
            for (const std::string& o : open) found = found || o == p;
            all = all && found;
        }
        if (all) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace novex::e2e::reliability
