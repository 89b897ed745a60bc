// novex-log where a person uses it: `list` and `stats` on a real terminal of several widths, read
// back through libvterm, and its bash completion in a real bash, both driven directly and typed
// with Tab on a terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "log/commands/command_table.h"
#include "log/commands/testing/log_fixtures.h"
#include "log/commands/testing/run_novex_log.h"
#include "record/record_fields.h"
#include "tests/harness/pty_session.h"
#include "vterm.h"

namespace novex {
namespace {

namespace fs = std::filesystem;
using e2e::PtyOptions;
using e2e::PtySession;
using testing::worked_example_form;

// Two messages, the second with an addressee and a sender longer than any column.
void write_two_messages() {
    MessageForm second = worked_example_form();
    second.message_number = "43";
    second.to = "ALEXANDRA MONTGOMERY-WHITFIELD";
    second.from = "RIVERSIDE COUNTY ARES NET";
    testing::write_messages({worked_example_form(), second});
}

// The characters of one row as the terminal shows them (UTF-8), trailing blanks dropped.
std::string row_text(const PtySession& s, int row, int cols) {
    std::string text;
    for (int c = 1; c <= cols; ++c) {
        const VTermScreenCell cell = s.raw_cell(row, c);
        append_utf8(text, cell.chars[0] ? static_cast<char32_t>(cell.chars[0]) : U' ');
    }
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

TEST(LogOnATerminal, ListFitsTheTerminalAndKeepsWholeColumnsPiped) {
    testing::ScratchWorkDir dir;
    write_two_messages();
    struct Case {
        int cols;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {80,
         {"POS    NR       ORIGIN  DATE       UTC     PRIORITY   TO     FROM    CHECK LINES",
          "#1     42       N0ORIG  MAR 5      1830Z   ROUTINE    PAT S\u2026 CLUB\u2026       6    "
          " 2",
          "#2     43       N0ORIG  MAR 5      1830Z   ROUTINE    ALEXA\u2026 RIVE\u2026       6    "
          " 2"}},
        {90,
         {"POS    NR       ORIGIN  DATE       UTC     PRIORITY   TO          FROM         CHECK "
          "LINES",
          "#1     42       N0ORIG  MAR 5      1830Z   ROUTINE    PAT SAMPLE  CLUB STAT\u2026       "
          "6     2",
          "#2     43       N0ORIG  MAR 5      1830Z   ROUTINE    ALEXANDRA \u2026 RIVERSIDE\u2026  "
          "     "
          "6     2"}},
        {132,
         {"POS    NR       ORIGIN  DATE       UTC     PRIORITY   TO                    FROM       "
          "           CHECK LINES",
          "#1     42       N0ORIG  MAR 5      1830Z   ROUTINE    PAT SAMPLE            CLUB "
          "STATION              6     2",
          "#2     43       N0ORIG  MAR 5      1830Z   ROUTINE    ALEXANDRA MONTGOMERY\u2026 "
          "RIVERSIDE COUNTY A\u2026       6     2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cols);
        PtyOptions o;
        o.binary = NOVEX_LOG_BIN;
        o.args = {"list"};
        o.cols = c.cols;
        PtySession s(o);
        ASSERT_EQ(s.wait_exit(15), 0);
        for (size_t r = 0; r < c.rows.size(); ++r) EXPECT_EQ(row_text(s, r + 1, c.cols), c.rows[r]);
        EXPECT_EQ(row_text(s, c.rows.size() + 1, c.cols), "");
    }
    // Piped, every column whole whatever the terminal: the lines of 109 characters.
    const testing::LogRun piped = testing::run_novex_log({"list"});
    EXPECT_EQ(
        piped.out,
        "POS    NR       ORIGIN  DATE       UTC     PRIORITY   TO                    FROM    "
        "              CHECK LINES\n"
        "#1     42       N0ORIG  MAR 5      1830Z   ROUTINE    PAT SAMPLE            CLUB "
        "STATION              6     2\n"
        "#2     43       N0ORIG  MAR 5      1830Z   ROUTINE    ALEXANDRA MONTGOMERY-~RIVERSIDE "
        "COUNTY AR~      6     2\n");
}

// Three messages, one in March and two in April of the year of the log's last change.
void write_three_months_messages() {
    MessageForm april = worked_example_form(), later = worked_example_form();
    april.message_number = "43";
    april.date = "APR 2";
    later.message_number = "44";
    later.date = "APR 20";
    testing::write_messages({worked_example_form(), april, later});
    const timespec times[2] = {{1798761600, 0}, {1798761600, 0}};  // 2026-12-31
    ::utimensat(AT_FDCWD, "NOVEX.TXT", times, 0);
}

// What novex-log shows on a terminal of `cols` columns, row by row, to the first empty row.
std::vector<std::string> terminal_rows(const std::vector<std::string>& args, int cols) {
    PtyOptions o;
    o.binary = NOVEX_LOG_BIN;
    o.args = args;
    o.cols = cols;
    PtySession s(o);
    EXPECT_EQ(s.wait_exit(15), 0);
    std::vector<std::string> rows;
    for (int r = 1; r <= o.rows && !row_text(s, r, cols).empty(); ++r)
        rows.push_back(row_text(s, r, cols));
    return rows;
}

std::string blocks(size_t n) {
    std::string bar;
    for (size_t k = 0; k < n; ++k) bar += "\u2588";
    return bar;
}

TEST(LogOnATerminal, StatsShortensItsBarsToTheTerminalsWidth) {
    testing::ScratchWorkDir dir;
    write_three_months_messages();
    const std::string heading = "MONTH     EMERG  PRIOR   WELF   ROUT  OTHER  TOTAL";
    const std::string march = "2026-03       0      0      0      1      0      1  ";
    const std::string april = "2026-04       0      0      0      2      0      2  ";
    const std::string total = "TOTAL         0      0      0      3      0      3";
    struct Case {
        int cols;
        size_t longest;  // the April bar; March's is half as long
    };
    // The table takes 52 columns before its bars; a terminal wider than 92 has the whole bars.
    for (const Case& c : {Case{80, 28}, Case{61, 9}, Case{132, 40}}) {
        SCOPED_TRACE(c.cols);
        EXPECT_EQ(terminal_rows({"stats"}, c.cols),
                  (std::vector<std::string>{
                      heading, march + blocks(c.longest / 2) + (c.longest % 2 ? "\u258C" : ""),
                      april + blocks(c.longest), total}));
    }
    // One month's priorities take 18 columns before their bars.
    EXPECT_EQ(terminal_rows({"stats", "--month", "2026-04"}, 40),
              (std::vector<std::string>{"2026-04: 2 messages", "EMERGENCY      0",
                                        "PRIORITY       0", "WELFARE        0",
                                        "ROUTINE        2  " + blocks(22), "OTHER          0"}));
    // Piped, the bars are whole whatever the terminal.
    EXPECT_EQ(testing::run_novex_log({"stats"}).out, heading + "\n" + march + blocks(20) + "\n" +
                                                         april + blocks(40) + "\n" + total + "\n");
}

// The lines a program wrote to the terminal (its line ends as the terminal gets them), each as
// the characters it shows.
std::vector<std::u32string> written_lines(const std::string& bytes) {
    std::vector<std::u32string> lines(1);
    for (size_t k = 0; k < bytes.size(); ++k) {
        const auto b = static_cast<uint8_t>(bytes[k]);
        if (b == '\n') {
            lines.emplace_back();
        } else if (b != '\r' && (b & 0xC0) != 0x80) {
            lines.back() += static_cast<char32_t>(b);
        }
    }
    if (lines.back().empty()) lines.pop_back();
    return lines;
}

TEST(LogOnATerminal, EveryHelpAndEveryCommandsOutputFitsEightyColumns) {
    testing::ScratchWorkDir dir;
    write_two_messages();
    fs::create_directories("config/novex");
    testing::write_bytes("config/novex/station", "origin = SPRINGFIELD IL\nstation = N0CALL\n");
    // A stretch that is no record, which verify reports in a line of its own.
    testing::write_bytes("NOVEX.TXT", testing::read_bytes("NOVEX.TXT") +
                                          "a line typed into the log by hand, far from any "
                                          "record's layout\r\n");
    const fs::path bin = fs::path(NOVEX_LOG_BIN).parent_path();
    struct Run {
        std::string program;
        std::vector<std::string> args;
    };
    std::vector<Run> runs = {{"novex", {"--help"}},
                             {"novex-command", {"--help"}},
                             {"novex-log", {"--help"}},
                             {"novex-log", {"list"}},
                             {"novex-log", {"show", "43"}},
                             {"novex-log", {"search", "PAT"}},
                             {"novex-log", {"radiogram", "43"}},
                             {"novex-log", {"check", "43"}},
                             {"novex-log", {"station"}},
                             {"novex-log", {"form", "43", "-o", "43.pdf"}},
                             {"novex-log", {"flmsg", "--all", "-d", "flmsg/messages"}},
                             {"novex-log", {"print", "43"}},
                             {"novex-log", {"winlink", "43", "--to", "N0BBB"}},
                             {"novex-log", {"handled", "43", "--received-from", "N0AAA"}},
                             {"novex-log", {"verify", "--copies"}},
                             {"novex-log", {"stats"}},
                             {"novex-log", {"stats", "--month", "2026-03"}},
                             {"novex-log", {"rescued"}},
                             {"novex-log", {"recover"}},
                             {"novex-log", {"import", "--dry-run", "flmsg/messages/43.m2s"}},
                             {"novex-log", {"report", "--month", "2026-03"}},
                             {"novex-log", {"service", "43", "--delivered"}}};
    // Every command is run here, and its own --help too.
    for (const CommandEntry& c : log_commands()) {
        EXPECT_TRUE(std::any_of(
            runs.begin(), runs.end(),
            [&](const Run& r) { return r.program == "novex-log" && r.args[0] == c.name; }))
            << c.name << " is not run";
        runs.push_back({"novex-log", {std::string(c.name), "--help"}});
    }
    for (const Run& r : runs) {
        std::string named = r.program;
        for (const std::string& a : r.args) named += " " + a;
        SCOPED_TRACE(named);
        PtyOptions o;
        o.binary = (bin / r.program).string();
        o.args = r.args;
        o.cols = 80;
        // The station's own folders: pat, where it runs, finds no configuration of the user's.
        o.env = {"XDG_CONFIG_HOME=" + (dir.path() / "config").string(),
                 "HOME=" + (dir.path() / "home").string(),
                 "CUPS_SERVER=" + (dir.path() / "no-cups").string()};
        PtySession s(o);
        EXPECT_GE(s.wait_exit(30), 0);
        const std::vector<std::u32string> lines = written_lines(s.output());
        EXPECT_FALSE(lines.empty());
        for (const std::u32string& line : lines) EXPECT_LE(line.size(), 80u) << s.output();
    }
    // What the layout of a record puts on one wide line is shown on two.
    PtyOptions o;
    o.binary = NOVEX_LOG_BIN;
    o.args = {"show", "42"};
    PtySession s(o);
    ASSERT_EQ(s.wait_exit(15), 0);
    EXPECT_EQ(row_text(s, 2, 80),
              "YOUR CALL: N0CALL            ORIGIN CALL: N0ORIG         PRIORITY: ROUTINE");
    EXPECT_EQ(row_text(s, 3, 80), "  HANDLE: HXG");
    EXPECT_EQ(row_text(s, 4, 80), "DATE: MAR 5    UTC TIME: 1830Z             MESSAGE NUMBER: 42");
}

// A manual page as mandoc renders it for 80 columns, its bold and underline taken out.
std::string rendered_page(const std::string& name) {
    testing::ScratchDir io;
    const std::string page = io.file("page.txt");
    EXPECT_EQ(std::system(("mandoc -T ascii -O width=80 '" + e2e::source_dir() + "/docs/" + name +
                           "' > '" + page + "'")
                              .c_str()),
              0);
    // mandoc's bold and underline are a character, a backspace and the character again.
    std::string text;
    for (char c : testing::read_bytes(page)) {
        if (c == '\b' && !text.empty()) {
            text.pop_back();
        } else if (c != '\b') {
            text += c;
        }
    }
    return text;
}

// The manual as a reader sees it on 80 columns: every line within them, and every command of
// the table beginning an entry of its own under COMMANDS (a paragraph run on from the one before
// would not).
TEST(LogOnATerminal, TheManualFitsEightyColumnsAndGivesEveryCommandAnEntry) {
    for (const char* name : {"novex.1", "novex-command.1", "novex-log.1"}) {
        SCOPED_TRACE(name);
        const std::string text = rendered_page(name);
        ASSERT_FALSE(text.empty());
        for (const std::u32string& line : written_lines(text)) EXPECT_LE(line.size(), 80u);
    }
    const std::string text = rendered_page("novex-log.1");
    const size_t start = text.find("\nCOMMANDS\n");
    ASSERT_NE(start, std::string::npos);
    size_t end = start + 1;
    do {
        end = text.find('\n', end + 1);
    } while (end != std::string::npos && end + 1 < text.size() && !std::isupper(text[end + 1]));
    const std::string section = text.substr(start, end - start);
    for (const CommandEntry& c : log_commands()) {
        const std::string tag = "\n       " + std::string(c.name);
        bool found = false;
        for (size_t at = section.find(tag); at != std::string::npos;
             at = section.find(tag, at + 1)) {
            const char after = section[at + tag.size()];
            if (after == ' ' || after == '\n') found = true;
        }
        EXPECT_TRUE(found) << c.name << " has no entry of its own under COMMANDS";
    }
}

// A bash script that loads bash-completion and the completion file of the sources, then
// completes each line it is given (a trailing blank: a new word) and prints the candidates.
std::string completions(const std::vector<std::string>& lines) {
    const std::string bin = fs::path(NOVEX_LOG_BIN).parent_path().string();
    std::string script =
        "source /usr/share/bash-completion/bash_completion\n"
        "source '" +
        e2e::source_dir() +
        "/packaging/bash-completion/novex-log'\n"
        "PATH='" +
        bin +
        "':$PATH\n"
        "complete_line() {\n"
        "  COMP_LINE=$1; COMP_POINT=${#COMP_LINE}; read -ra COMP_WORDS <<<\"$COMP_LINE\"\n"
        "  [[ $COMP_LINE == *' ' ]] && COMP_WORDS+=('')\n"
        "  COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMPREPLY=()\n"
        "  _novex_log novex-log \"${COMP_WORDS[COMP_CWORD]}\" \"${COMP_WORDS[COMP_CWORD - 1]}\"\n"
        "  echo \"$1|${COMPREPLY[*]}\"\n"
        "}\n";
    for (const std::string& line : lines) script += "complete_line '" + line + "'\n";
    testing::ScratchDir io;
    io.write("script", script);
    const std::string command = "bash --norc --noprofile '" + io.file("script") + "' 2>&1";
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, p)) > 0;) out.append(chunk, n);
    ::pclose(p);
    return out;
}

TEST(LogOnATerminal, BashCompletesCommandsOptionsFieldsAndMessageNumbers) {
    testing::ScratchWorkDir dir;
    fs::create_directory("other");
    {
        MessageForm form = worked_example_form();
        form.message_number = "7A";
        testing::write_messages({form});
        fs::rename("NOVEX.TXT", "other/LOG.TXT");
        fs::remove("7A");
    }
    write_two_messages();

    // The commands as the program's table has them, every one and those beginning with "s".
    std::string commands, with_s;
    for (const CommandEntry& c : log_commands()) {
        commands += (commands.empty() ? "" : " ") + std::string(c.name);
        if (c.name.starts_with("s")) with_s += (with_s.empty() ? "" : " ") + std::string(c.name);
    }
    std::string fields;
    for (const NamedField& field : named_fields()) {
        if (field.name.starts_with("address"))
            fields += (fields.empty() ? "" : " ") + std::string(field.name);
    }
    EXPECT_EQ(completions({"novex-log ", "novex-log s", "novex-log --", "novex-log list --",
                           "novex-log verify -", "novex-log flmsg -", "novex-log winlink --",
                           "novex-log search --field ad", "novex-log show ",
                           "novex-log radiogram 4", "novex-log --log other/LOG.TXT print ",
                           "novex-log --log oth", "novex-log --origin CT check "}),
              "novex-log |" + commands + "\n" + "novex-log s|" + with_s +
                  "\n"
                  "novex-log --|--log --origin --help --version\n"
                  "novex-log list --|--json --csv --csv-raw --help\n"
                  "novex-log verify -|--copies --help\n"
                  "novex-log flmsg -|--all --as-is --force -d --folder -o --output --help\n"
                  "novex-log winlink --|--all --since --to --cc --subject --mycall --again --help\n"
                  "novex-log search --field ad|" +
                  fields +
                  "\n"
                  "novex-log show |42 43\n"
                  "novex-log radiogram 4|42 43\n"
                  "novex-log --log other/LOG.TXT print |7A\n"
                  "novex-log --log oth|other\n"
                  "novex-log --origin CT check |42 43\n");

    // Every field name that search --field takes completes.
    std::string got = completions({"novex-log search --field "});
    got = " " + got.substr(got.find('|') + 1);
    got.back() = ' ';
    for (const NamedField& field : named_fields())
        EXPECT_NE(got.find(" " + std::string(field.name) + " "), std::string::npos) << field.name;
    EXPECT_NE(got.find(" text "), std::string::npos);

    // Every command's options complete as its table declares them, one-letter forms too.
    std::vector<std::string> lines;
    std::string expected;
    for (const CommandEntry& c : log_commands()) {
        lines.push_back("novex-log " + std::string(c.name) + " -");
        expected += lines.back() + "|";
        for (const OptionSpec& o : c.syntax.options) {
            if (o.letter) expected += std::string("-") + o.letter + " ";
            expected += "--" + std::string(o.name) + " ";
        }
        expected += "--help\n";
    }
    EXPECT_EQ(completions(lines), expected);
}

// Typed in an interactive bash on a terminal: Tab completes the command and what the message
// numbers share, and two Tabs more list them.
TEST(LogOnATerminal, TabCompletesInAnInteractiveBash) {
    testing::ScratchWorkDir dir;
    write_two_messages();
    PtyOptions o;
    o.binary = "/bin/bash";
    o.args = {"--norc", "--noprofile", "-i"};
    o.env = {"PS1=$ ", "INPUTRC=/dev/null",
             "PATH=" + fs::path(NOVEX_LOG_BIN).parent_path().string() + ":/usr/bin:/bin"};
    PtySession s(o);
    s.send("source /usr/share/bash-completion/bash_completion; source '" + e2e::source_dir() +
           "/packaging/bash-completion/novex-log'; clear\r");
    ASSERT_TRUE(s.wait_for(1, 1, "$ ", 15));
    s.send("novex-log ra\t");
    EXPECT_TRUE(s.wait_for(1, 1, "$ novex-log radiogram ", 15));
    s.send("\t");
    EXPECT_TRUE(s.wait_for(1, 1, "$ novex-log radiogram 4", 15));
    s.send("\t\t");
    EXPECT_TRUE(s.wait_for(2, 1, "42  43", 15));
    EXPECT_TRUE(s.wait_for(3, 1, "$ novex-log radiogram 4", 15));
    s.send("\x03");  // the kernel drops what is typed with the interrupt: wait for the prompt
    ASSERT_TRUE(s.wait_for(4, 1, "$ ", 15));
    s.send("exit 0\r");
    EXPECT_EQ(s.wait_exit(15), 0);
}

}  // namespace
}  // namespace novex
