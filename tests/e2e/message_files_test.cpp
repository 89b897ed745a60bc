// The message files written by the real program: a whole message typed in a terminal, then the
// log and the copy compared byte for byte; the copy sent to the printer through a CUPS scheduler
// of the test's own; a message number that names the log ends the program and keeps the log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/scratch_dir.h"
#include "tests/cups/cups_scheduler.h"
#include "tests/e2e/reliability_rig.h"
#include "tests/harness/pty_session.h"

namespace novex {
namespace {

using e2e::PtySession;

using Typed = testing::WorkedExample;

using e2e::reliability::addressee_prompts;
using e2e::reliability::header_places;

bool cursor_at(PtySession& s, int row, int column) {
    return s.wait_until(
        [&](const ScreenState& now) { return now.row == row && now.column == column; }, 20);
}

// From the menu to the signature; the files are written after it.
void type_message(PtySession& s, const Typed& m) {
    ASSERT_TRUE(s.wait_for(21, 1, "ENTER YOUR COMMAND: ", 20));
    ASSERT_TRUE(cursor_at(s, 21, 21));
    s.send("e\r");
    for (size_t i = 0; i < m.header.size(); ++i) {
        ASSERT_TRUE(cursor_at(s, header_places[i][0], header_places[i][1])) << m.header[i];
        s.send(m.header[i] + "\r");
    }
    for (size_t i = 0; i < m.addressee.size(); ++i) {
        const std::string prompt = addressee_prompts[i];
        ASSERT_TRUE(s.wait_for(5, 1, prompt, 20)) << prompt;
        ASSERT_TRUE(cursor_at(s, 5, 1 + static_cast<int>(prompt.size()))) << prompt;
        s.send(m.addressee[i] + "\r");
    }
    ASSERT_TRUE(s.wait_for(13, 1, "Is the Above Data Correct?", 20));
    ASSERT_TRUE(cursor_at(s, 13, 52));
    s.send("y\r");
    ASSERT_TRUE(s.wait_for(8, 1, "PRESS ENTER TO BEGIN MESSAGE: ", 20));
    s.send("\r");
    for (size_t i = 0; i < m.text.size(); ++i) {
        ASSERT_TRUE(cursor_at(s, 6 + static_cast<int>(i), 3)) << m.text[i];
        s.send(m.text[i] + "\r");
    }
    ASSERT_TRUE(s.wait_for(6 + static_cast<int>(m.text.size()), 1, "TYPE YOUR SIGNATURE: ", 20));
    s.send(m.signature + "\r");
}

std::string blanks(size_t n) {
    return std::string(n, ' ');
}

std::string lines(std::initializer_list<std::string> texts) {
    std::string out;
    for (const std::string& t : texts) out += t + "\r\n";
    return out;
}

// The worked example's record with `number` as its message number; the log's has the empty
// line after END.
std::string example_record(const std::string& number, bool log) {
    const std::string head = lines({
        std::string(78, '='),
        "YOUR CALL: N0CALL" + blanks(11) + " ORIGIN CALL: N0ORIG" + blanks(8) +
            " PRIORITY: ROUTINE" + blanks(10) + " HANDLE: HXG",
        "DATE: MAR 5" + blanks(3) + " UTC TIME: 1830Z" + blanks(12) + " MESSAGE NUMBER: " + number,
        std::string(78, '='),
        "ADDRESS HEADER",
        blanks(75),
        "FROM: CLUB STATION" + blanks(10) + " FROM CALL: NONE",
        "TO: PAT SAMPLE",
        "Address: 12 ELM STREET",
        "Address: APT 3",
        "City: SPRINGFIELD",
        "State: IL",
        "Zip Code: 12345",
        "Telephone: (555)555-0100",
        "MESSAGE TXT",
        blanks(75),
        "HAPPY BIRTHDAY FROM",
        "ALL OF US",
        "END",
    });
    return head + (log ? "\r\n" : "") + "BREAK TEXT" + blanks(4) + "SAMPLE CLUB\r\n";
}

// Whether some row of the screen holds `text`.
bool shows(const ScreenState& screen, const std::string& text) {
    for (int row = 1; row <= screen_rows; ++row) {
        std::string line;
        for (int col = 1; col <= screen_columns; ++col) line += char(screen.at(row, col).ch);
        if (line.find(text) != std::string::npos) return true;
    }
    return false;
}

void expect_files_written(PtySession& s) {
    EXPECT_TRUE(s.wait_for(5, 1, "Files written!", 20));
    EXPECT_TRUE(s.wait_for(6, 1, "PRESS ENTER: ", 20));
    EXPECT_TRUE(cursor_at(s, 6, 14));
}

TEST(MessageFiles, TheWorkedExampleReachesTheLogAndTheCopyByteForByte) {
    testing::ScratchDir dir;
    dir.write("NOVEX.TXT", "EARLIER MESSAGE\r\n\x1A");
    PtySession s({.cwd = dir.path()});
    type_message(s, Typed{});
    expect_files_written(s);
    // The log's end-of-file mark is written over; the copy is new.
    EXPECT_EQ(dir.read("NOVEX.TXT"), "EARLIER MESSAGE\r\n" + example_record("42", true));
    EXPECT_EQ(dir.read("42"), example_record("42", false));
    s.send("\r");
    EXPECT_TRUE(s.wait_for(21, 1, "ENTER YOUR COMMAND: ", 20));
}

TEST(MessageFiles, TheMessageNumberPrnSendsTheCopyToThePrinter) {
    testing::ScratchDir dir;
    testing::CupsScheduler cups(dir.file("cups"));
    if (!cups.running()) GTEST_SKIP() << "no CUPS scheduler for the test: " << cups.failure();
    PtySession s({.cwd = dir.path(), .env = cups.environment()});
    Typed m;
    m.header[6] = "prn";
    type_message(s, m);
    expect_files_written(s);
    EXPECT_EQ(dir.read("NOVEX.TXT"), example_record("PRN", true));
    const std::vector<std::string> jobs = cups.wait_for_jobs(1, 60);
    ASSERT_EQ(jobs.size(), 1u) << cups.log();
    EXPECT_EQ(jobs[0], example_record("PRN", false));
    EXPECT_FALSE(dir.exists("PRN"));
}

TEST(MessageFiles, AMessageNumberNamingTheLogEndsTheProgramAndTheLogSurvives) {
    testing::ScratchDir dir;
    const std::string earlier = "EARLIER MESSAGE\r\n";
    dir.write("NOVEX.TXT", earlier);
    PtySession s({.cwd = dir.path()});
    Typed m;
    m.header[6] = "novex.txt";
    type_message(s, m);
    const std::string report = "File already open in module NOVEX93  at address ";
    ASSERT_TRUE(s.wait_until([&](const ScreenState& now) { return shows(now, report); }, 20));
    ASSERT_TRUE(s.wait_until(
        [&](const ScreenState& now) { return shows(now, "Hit any key to return to system"); }, 20));
    // Keys typed before the wait begins are dropped: one key a second until the program ends.
    int status = -1;
    for (int tries = 0; tries < 20 && status == -1; ++tries) {
        s.send(" ");
        status = s.wait_exit(1);
    }
    EXPECT_EQ(status, 1);
    EXPECT_EQ(dir.read("NOVEX.TXT"), earlier);
}

}  // namespace
}  // namespace novex
