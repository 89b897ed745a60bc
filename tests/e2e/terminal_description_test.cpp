// The terminal's description at start-up: a terminal that cannot move its cursor is refused
// before anything is drawn; an unset or unknown TERM, and a description that cannot be read for
// want of file descriptors, are drawn for the built-in VT100 description and said so on standard
// error once the terminal is given back.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "editor/testing/menu_screen.h"
#include "platform/testing/scratch_dir.h"
#include "tests/harness/pty_session.h"

namespace novex {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized_build = true;
#else
constexpr bool sanitized_build = false;
#endif

using e2e::PtyOptions;
using e2e::PtySession;

std::string row_text(const ScreenState& s, int row) {
    std::string out;
    for (int c = 1; c <= screen_columns; ++c) out += static_cast<char>(s.at(row, c).ch);
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

TEST(TerminalDescription, TerminalWithoutCursorAddressingIsRefusedBeforeAnythingIsDrawn) {
    testing::ScratchDir dir;
    PtyOptions options;
    options.cwd = dir.path().string();
    options.term = "dumb";
    PtySession s(options);
    EXPECT_EQ(s.wait_exit(20), 1);
    const std::string line =
        "novex: TERM=dumb cannot move the cursor; novex needs a terminal that can";
    EXPECT_EQ(row_text(s.screen(), 1), line);
    EXPECT_EQ(row_text(s.screen(), 2), "");
    EXPECT_EQ(s.output_bytes(), line.size() + 2);  // the line and its CR LF, nothing else
}

struct Fallback {
    const char* what;
    const char* term;      // nullptr: TERM unset
    const char* fd_limit;  // nullptr: none
    const char* reason;
};

class FallbackDescription : public ::testing::TestWithParam<Fallback> {};

// The menu is drawn whole; after the end the line follows the program's last screen.
TEST_P(FallbackDescription, DrawsTheMenuAndSaysSoAfterTheEnd) {
    const Fallback& f = GetParam();
    testing::ScratchDir dir;
    PtyOptions options;
    options.cwd = dir.path().string();
    if (f.term)
        options.term = f.term;
    else
        options.unset_env = {"TERM"};
    if (f.fd_limit && sanitized_build)
        GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own before main";
    if (f.fd_limit) {
        options.binary = "/bin/sh";
        // Descriptors the test's runner left open are closed first, so that the program has
        // just the few the limit allows.
        options.args = {"-c",
                        std::string("exec 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-; ulimit -n ") +
                            f.fd_limit + "; exec \"$0\"",
                        e2e::novex_binary()};
    }
    PtySession s(options);
    ASSERT_TRUE(s.wait_until(
        [](const ScreenState& now) {
            // The built-in description paints its blanks.
            return bool(testing::SameLook(now, testing::menu_screen_with_answer("").s));
        },
        30));
    s.signal(SIGTERM);
    EXPECT_EQ(s.wait_exit(20), 1);
    const std::string line = std::string("novex: drawn as a VT100 with ANSI colours: ") + f.reason;
    // On a row of its own, below the row of the cursor the program left (21).
    const ScreenState end = s.screen();
    std::string shown;
    for (int r = 22; r <= screen_rows; ++r) {
        std::string row = row_text(end, r);
        row.resize(screen_columns, ' ');
        shown += row;
    }
    EXPECT_EQ(shown.find(line), 0u) << shown;
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, FallbackDescription,
    ::testing::Values(Fallback{"unset", nullptr, nullptr, "TERM is not set"},
                      Fallback{"unknown", "novex-unknown-term", nullptr,
                               "no description of TERM=novex-unknown-term could be read"},
                      Fallback{"no_descriptor_left", "xterm-256color", "4",
                               "no description of TERM=xterm-256color could be read"}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace novex
