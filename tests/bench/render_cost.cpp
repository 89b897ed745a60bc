/*
 * Builds pairs of screens and times a display switching back and forth between the two of a pair.
 * Registering only stores each pair with its settings; the screens are presented later, when the
 * benchmark library runs the loop. Each figure therefore averages both directions of the switch.
 */
#include "tests/bench/render_cost.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include "editor/testing/menu_screen.h"
#include "platform/terminal/terminal_display.h"

namespace novex::bench {

namespace {

ScreenState title_box() {
    testing::ExpectedScreen e(testing::prompt_yellow);
    const uint8_t box = testing::field_yellow;
    e.repeat(8, 20, 1, 201, box).repeat(8, 21, 38, 205, box).repeat(8, 59, 1, 187, box);
    for (int r = 9; r <= 12; ++r)
        e.repeat(r, 20, 1, 186, box).blanks(r, 21, 38, box).repeat(r, 59, 1, 186, box);
    e.repeat(13, 20, 1, 200, box).repeat(13, 21, 38, 205, box).repeat(13, 59, 1, 188, box);
    // Eighteen characters from column 31 end at 48, leaving ten blanks on either side inside the
    // box's columns 21 to 58.
    e.text(9, 31, "NOVEX VERSION 2.93", 0x4B);
    e.s.row = 14;
    return e.s;
}

ScreenState menu() {
    ScreenState s = testing::menu_screen_with_answer("").s;
    s.row = 21;
    s.column = 21;
    s.cursor_visible = true;
    s.start_line = s.stop_line = 7;
    return s;
}

// Presents `a` and `b` by turns, each iteration one present.
void alternate(benchmark::State& st, ScreenState a, ScreenState b) {
    const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    TerminalDisplay display(fd, 25, 80, TerminalOptions{"xterm-256color", true});
    // Drawn before timing starts, so the first timed present goes from `a` to `b` and not from an
    // unknown screen.
    display.present(a);
    bool flip = false;
    for (auto _ : st) {
        display.present(flip ? a : b);
        flip = !flip;
    }
    ::close(fd);
}

}  // namespace

void register_render_benchmarks() {
    ScreenState typed = menu();
    typed.at(21, 21) = Cell{'e', testing::prompt_yellow};
    // The cursor moves on with the character, as in a real echo; the way back restores cell and
    // cursor.
    typed.column = 22;
    benchmark::RegisterBenchmark(render_one_cell, alternate, menu(), typed)
        ->Repetitions(3)
        ->ReportAggregatesOnly(true)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(render_whole_screen, alternate, title_box(), menu())
        ->Repetitions(3)
        ->ReportAggregatesOnly(true)
        ->Unit(benchmark::kMicrosecond);
}

}  // namespace novex::bench
