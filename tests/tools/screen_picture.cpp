// Draws the real program's menu screen as an SVG picture, cell by cell from what the terminal
// shows (characters and PC colours read back through libvterm): `screen_picture OUT.svg`.
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/cp437.h"
#include "platform/text_encoding.h"
#include "tests/harness/pty_session.h"

namespace {

// The sixteen colours of the PC's colour adapter, by colour number.
constexpr const char* palette[16] = {
    "#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA", "#AA5500", "#AAAAAA",
    "#555555", "#5555FF", "#55FF55", "#55FFFF", "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF"};

std::string escaped(char32_t c) {
    switch (c) {
        case U'&':
            return "&amp;";
        case U'<':
            return "&lt;";
        case U'>':
            return "&gt;";
        default:
            return novex::utf8_of(c);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: screen_picture NOVEX-BINARY OUT.svg\n");
        return 2;
    }
    const auto dir = std::filesystem::temp_directory_path() / "novex-picture";
    std::filesystem::create_directories(dir);
    novex::e2e::PtyOptions options;
    options.binary = std::filesystem::absolute(argv[1]).string();
    options.cwd = dir.string();
    novex::e2e::PtySession session(options);
    if (!session.wait_for(21, 1, "ENTER YOUR COMMAND: ", 30)) {
        std::fprintf(stderr, "screen_picture: the menu did not appear\n");
        return 1;
    }
    const novex::ScreenState screen = session.screen();
    session.signal(SIGTERM);
    session.wait_exit(10);

    constexpr int cw = 9, ch = 18;
    std::ofstream out(argv[2]);
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << 80 * cw << "\" height=\""
        << 25 * ch << "\" font-family=\"DejaVu Sans Mono, monospace\" font-size=\"15\">\n";
    for (int r = 1; r <= 25; ++r) {
        for (int c = 1; c <= 80; ++c) {
            const novex::Cell cell = screen.at(r, c);
            const int bg = (cell.attr >> 4) & 7, fg = cell.attr & 15;
            const int x = (c - 1) * cw, y = (r - 1) * ch;
            out << "<rect x=\"" << x << "\" y=\"" << y << "\" width=\"" << cw << "\" height=\""
                << ch << "\" fill=\"" << palette[bg] << "\"/>";
            const char32_t u = novex::cp437_to_unicode(cell.ch);
            if (u != U' ')
                out << "<text x=\"" << x << "\" y=\"" << y + 14 << "\" fill=\"" << palette[fg]
                    << "\">" << escaped(u) << "</text>";
        }
        out << "\n";
    }
    out << "</svg>\n";
    return 0;
}
