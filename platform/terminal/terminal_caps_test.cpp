#include "platform/terminal/terminal_caps.h"

#include <gtest/gtest.h>

#define NCURSES_NOMACROS
#include <curses.h>
#include <term.h>

#include <string>

namespace novex {
namespace {

// What tiparm makes of the description's own string, padding taken out as the display takes it.
struct Reference {
    TERMINAL* term = nullptr;

    explicit Reference(const char* name) {
        TERMINAL* previous = cur_term;
        int status = 0;
        if (setupterm(name, -1, &status) == OK) term = cur_term;
        set_curterm(previous);
    }
    ~Reference() {
        if (term) del_curterm(term);
    }

    std::string make(const char* cap, long p1, long p2 = 0) const {
        TERMINAL* previous = set_curterm(term);
        const char* format = tigetstr(cap);
        std::string out;
        if (format && format != reinterpret_cast<char*>(-1))
            if (const char* s = tiparm(format, p1, p2)) out = s;
        set_curterm(previous);
        for (size_t at = 0; (at = out.find("$<", at)) != std::string::npos;) {
            const size_t end = out.find('>', at);
            if (end == std::string::npos) break;
            out.erase(at, end + 1 - at);
        }
        return out;
    }
};

// Every indexed string, worked out when first asked for, is the one tiparm works out from the
// description: on the terminals of the display's tests and on those whose strings take other
// forms (vt52's single characters, ansi's and rxvt's, the Linux console's).
TEST(TerminalCaps, IndexedStringsAsTiparmMakesThem) {
    for (const char* name : {"xterm-256color", "xterm", "xterm-r5", "tmux-256color", "screen",
                             "screen-256color", "rxvt-unicode", "rxvt", "linux", "vt100", "vt220",
                             "vt52", "ansi", "Eterm", "cons25", "sun", "wsvt25"}) {
        SCOPED_TRACE(name);
        const Reference ref(name);
        ASSERT_NE(ref.term, nullptr);
        const TerminalCaps caps = TerminalCaps::load(name);
        ASSERT_TRUE(caps.fallback_reason.empty());
        for (int r = 1; r <= screen_rows; ++r)
            for (int c = 1; c <= screen_columns; ++c)
                ASSERT_EQ(caps.cup[(r - 1) * screen_columns + c - 1], ref.make("cup", r - 1, c - 1))
                    << r << "," << c;
        for (int n = 1; n <= screen_columns; ++n) {
            EXPECT_EQ(caps.hpa[n], ref.make("hpa", n - 1)) << n;
            EXPECT_EQ(caps.cuf[n], ref.make("cuf", n)) << n;
            EXPECT_EQ(caps.cub[n], ref.make("cub", n)) << n;
            EXPECT_EQ(caps.ech[n], ref.make("ech", n)) << n;
        }
        for (int n = 1; n <= screen_rows; ++n) {
            EXPECT_EQ(caps.vpa[n], ref.make("vpa", n - 1)) << n;
            EXPECT_EQ(caps.cuu[n], ref.make("cuu", n)) << n;
            EXPECT_EQ(caps.cud[n], ref.make("cud", n)) << n;
            EXPECT_EQ(caps.indn[n], ref.make("indn", n)) << n;
        }
        for (int n = 0; n < 16; ++n) {
            EXPECT_EQ(caps.setaf[n], n < caps.colors ? ref.make("setaf", n) : "") << n;
            EXPECT_EQ(caps.setab[n], n < caps.colors && n < 8 ? ref.make("setab", n) : "") << n;
        }
        EXPECT_EQ(caps.csr.empty(), ref.make("csr", 0, 0).empty());
        for (int bottom = 1; bottom < caps.csr.size(); ++bottom)
            ASSERT_EQ(caps.csr[bottom], ref.make("csr", 0, bottom - 1)) << bottom;
        // Out of range and below the first index: nothing.
        EXPECT_EQ(caps.hpa[0], "");
        EXPECT_EQ(caps.cuf[screen_columns + 1], "");
        EXPECT_EQ(caps.cup[-1], "");
    }
}

// The built-in description moves as a VT100 does, and has none of the strings a VT100 lacks.
TEST(TerminalCaps, BuiltInMovesAsAVt100) {
    const TerminalCaps caps = TerminalCaps::load("novex-unknown-term");
    ASSERT_FALSE(caps.fallback_reason.empty());
    EXPECT_EQ(caps.cup[0], "\033[1;1H");
    EXPECT_EQ(caps.cup[(25 - 1) * screen_columns + 80 - 1], "\033[25;80H");
    EXPECT_EQ(caps.cup[(7 - 1) * screen_columns + 12 - 1], "\033[7;12H");
    EXPECT_EQ(caps.cuf[17], "\033[17C");
    EXPECT_EQ(caps.cub[3], "\033[3D");
    EXPECT_EQ(caps.cuu[24], "\033[24A");
    EXPECT_EQ(caps.cud[2], "\033[2B");
    EXPECT_EQ(caps.setaf[1], "\033[31m");
    EXPECT_EQ(caps.setab[7], "\033[47m");
    EXPECT_EQ(caps.setaf[8], "");
    EXPECT_EQ(caps.csr.size(), 512);
    EXPECT_EQ(caps.csr[24], "\033[1;24r");
    EXPECT_EQ(caps.csr[511], "\033[1;511r");
    for (const IndexedStrings* none :
         {&caps.hpa, &caps.vpa, &caps.ech, &caps.indn, &caps.rep_after})
        EXPECT_TRUE(none->empty());
    EXPECT_TRUE(caps.keys.empty());
}

// Each string is worked out once, when first asked for, and its reference stays put.
TEST(TerminalCaps, EachStringWorkedOutOnceWhenFirstAskedFor) {
    static int made = 0;
    made = 0;
    const IndexedStrings strings("<%d>", 1, 10, [](const std::string& format, int n) {
        ++made;
        return format + std::to_string(n);
    });
    EXPECT_EQ(made, 0);
    const std::string& three = strings[3];
    EXPECT_EQ(three, "<%d>3");
    EXPECT_EQ(strings[9], "<%d>9");
    EXPECT_EQ(&strings[3], &three);
    EXPECT_EQ(made, 2);
    EXPECT_EQ(strings[0], "");
    EXPECT_EQ(strings[10], "");
    EXPECT_EQ(made, 2);
    EXPECT_TRUE(IndexedStrings("", 1, 10, nullptr).empty());
    EXPECT_EQ(IndexedStrings("", 1, 10, nullptr)[2], "");
}

}  // namespace
}  // namespace novex
