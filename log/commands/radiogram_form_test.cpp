// The radiogram form through the real program: the PDF read back with poppler's pdftotext (each
// word with its box) and rendered with pdftoppm; every field in its box, the groups in order,
// a long text flowing onto a second page, and the failures that leave no file behind.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <regex>

#include "log/commands/testing/log_fixtures.h"
#include "log/commands/testing/run_novex_log.h"

namespace novex {
namespace {

using testing::run_novex_log;
using testing::worked_example_form;

struct Word {
    int page;
    double x0, y0, x1, y1;
    std::string text;
};

std::string run_tool(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

// Every word of the PDF with its box, from pdftotext -bbox.
std::vector<Word> words_of(const std::string& pdf) {
    const std::string html = run_tool("pdftotext -bbox '" + pdf + "' - 2>/dev/null");
    std::vector<Word> words;
    int page = 0;
    static const std::regex item(
        "<page |<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" "
        "yMax=\"([0-9.]+)\">([^<]*)</word>");
    for (std::sregex_iterator it(html.begin(), html.end(), item), end; it != end; ++it) {
        const std::smatch& m = *it;
        if (m[0].str().starts_with("<page")) {
            ++page;
            continue;
        }
        std::string text = m[5];
        for (const auto& [entity, c] : std::map<std::string, std::string>{
                 {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}}) {
            for (size_t at; (at = text.find(entity)) != std::string::npos;)
                text.replace(at, entity.size(), c);
        }
        words.push_back(
            {page, std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4]), text});
    }
    return words;
}

// The first word `text` on `page` (the last with `last`).
const Word& find_word(const std::vector<Word>& words, int page, const std::string& text,
                      bool last = false) {
    const Word* found = nullptr;
    for (const Word& w : words) {
        if (w.page == page && w.text == text && (!found || last)) found = &w;
    }
    if (found) return *found;
    static const Word none{0, -1, -1, -1, -1, ""};
    ADD_FAILURE() << "no word " << text << " on page " << page;
    return none;
}

// The lines of words (left to right, joined by blanks) that start on `page` between the two
// heights and lie between the two abscissas.
std::vector<std::string> lines_in(const std::vector<Word>& words, int page, double top,
                                  double bottom, double left = 0, double right = 612) {
    std::map<long, std::vector<const Word*>> rows;
    for (const Word& w : words) {
        if (w.page == page && w.y0 >= top && w.y0 < bottom && w.x0 >= left && w.x1 <= right)
            rows[std::lround(w.y0)].push_back(&w);
    }
    std::vector<std::string> lines;
    for (auto& [y, row] : rows) {
        std::sort(row.begin(), row.end(),
                  [](const Word* a, const Word* b) { return a->x0 < b->x0; });
        std::string line;
        for (const Word* w : row) line += (line.empty() ? "" : " ") + w->text;
        lines.push_back(line);
    }
    return lines;
}

// The groups of the text grid's rows, each word checked to stand in its column of five.
std::vector<std::string> grid_rows(const std::vector<Word>& words, int page, double top,
                                   double bottom) {
    const double left = 36, cell = 540.0 / 5;
    std::vector<std::string> rows = lines_in(words, page, top, bottom);
    for (const Word& w : words) {
        if (w.page != page || w.y0 < top || w.y0 >= bottom) continue;
        const double middle = (w.x0 + w.x1) / 2;
        const int column = static_cast<int>((middle - left) / cell);
        EXPECT_GT(w.x0, left + column * cell) << w.text;
        EXPECT_LT(w.x1, left + (column + 1) * cell) << w.text;
    }
    return rows;
}

int pages_of(const std::string& pdf) {
    const std::string info = run_tool("pdfinfo '" + pdf + "' 2>/dev/null");
    const size_t at = info.find("Pages:");
    return at == std::string::npos ? 0 : std::stoi(info.substr(at + 6));
}

void write_station_file(const std::string& text) {
    std::filesystem::create_directories("config/novex");
    testing::write_bytes("config/novex/station", text);
}

TEST(RadiogramForm, EveryFieldReadsBackInItsBox) {
    testing::ScratchWorkDir dir;
    testing::write_messages({worked_example_form()});
    write_station_file("origin = NEWINGTON CT\nstation = N0ORIG\n");
    const auto run = run_novex_log({"form", "42", "-o", "42.pdf"});
    EXPECT_EQ(run.out, "record #1 drawn as a radiogram form in 42.pdf\n");
    EXPECT_EQ(run.err, "");
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(pages_of("42.pdf"), 1);
    const std::vector<Word> words = words_of("42.pdf");

    // The preamble: the captions in one row, each value in one row below, in its caption's box.
    const std::vector<std::pair<std::string, std::string>> preamble = {
        {"NUMBER", "42"}, {"PRECEDENCE", "R"},       {"HX", "HXG"},     {"STATION", "N0ORIG"},
        {"CHECK", "6"},   {"PLACE", "NEWINGTON CT"}, {"TIME", "1830Z"}, {"DATE", "MAR 5"}};
    std::vector<const Word*> captions;
    for (const auto& [caption, value] : preamble) captions.push_back(&find_word(words, 1, caption));
    for (size_t k = 0; k < captions.size(); ++k) {
        EXPECT_DOUBLE_EQ(captions[k]->y0, captions[0]->y0) << preamble[k].first;
        const double left = captions[k]->x0 - 3;
        const double right = k + 1 < captions.size() ? captions[k + 1]->x0 - 3 : 576;
        EXPECT_LT(left, right) << preamble[k].first;
        EXPECT_EQ(lines_in(words, 1, captions[0]->y1, captions[0]->y0 + 40, left, right),
                  std::vector<std::string>{preamble[k].second})
            << preamble[k].first;
    }
    EXPECT_EQ(lines_in(words, 1, captions[0]->y1, captions[0]->y0 + 40),
              std::vector<std::string>{"42 R HXG N0ORIG 6 NEWINGTON CT 1830Z MAR 5"});

    // The addressee and the telephone on the left, the blank RECEIVED AT block on the right.
    const Word& to = find_word(words, 1, "TO");
    const Word& telephone = find_word(words, 1, "TELEPHONE");
    const Word& text = find_word(words, 1, "TEXT");
    EXPECT_EQ(
        lines_in(words, 1, to.y1, telephone.y0, 0, 336),
        (std::vector<std::string>{"PAT SAMPLE", "12 ELM STREET", "APT 3", "SPRINGFIELD IL 12345"}));
    EXPECT_EQ(lines_in(words, 1, telephone.y0, text.y0, 0, 336),
              (std::vector<std::string>{"TELEPHONE NUMBER", "(555)555-0100"}));
    EXPECT_EQ(lines_in(words, 1, to.y0, text.y0, 336, 612),
              (std::vector<std::string>{"THIS RADIO MESSAGE WAS RECEIVED AT", "AMATEUR STATION",
                                        "PHONE", "NAME", "STREET ADDRESS", "CITY, STATE, ZIP"}));

    // The text five groups a row, END not among them; the signature; RECEIVED and SENT blank.
    const Word& signature = find_word(words, 1, "SIGNATURE");
    const Word& received = find_word(words, 1, "RECEIVED", true);
    EXPECT_EQ(grid_rows(words, 1, text.y1, signature.y0),
              (std::vector<std::string>{"HAPPY BIRTHDAY FROM ALL OF", "US"}));
    EXPECT_EQ(lines_in(words, 1, signature.y0, received.y0),
              (std::vector<std::string>{"SIGNATURE", "SAMPLE CLUB"}));
    EXPECT_EQ(lines_in(words, 1, received.y0, 792),
              (std::vector<std::string>{"RECEIVED FROM SENT TO", "DATE TIME DATE TIME"}));

    // Without -o the same form goes to standard output.
    const auto piped = run_novex_log({"form", "#1"});
    EXPECT_TRUE(piped.out.starts_with("%PDF-1.")) << piped.out.substr(0, 16);
    EXPECT_EQ(piped.status, 0);
}

TEST(RadiogramForm, EachArlTextIsSpelledOutUnderTheGridWithItsFillIns) {
    testing::ScratchWorkDir dir;
    MessageForm form = worked_example_form();
    form.text_lines = {};
    form.text_lines[0] = "ARL SIXTY TWO CHRISTMAS X ARL FIFTY ONE NEWINGTON";
    form.text_lines[1] = "X LOVE MOM";
    form.text_lines[2] = "END";
    testing::write_messages({form});
    write_station_file("origin = NEWINGTON CT\nstation = N0ORIG\n");
    ASSERT_EQ(run_novex_log({"form", "42", "-o", "arl.pdf"}).status, 0);
    const std::vector<Word> words = words_of("arl.pdf");
    const Word& text = find_word(words, 1, "TEXT");
    const Word& meanings = find_word(words, 1, "NUMBERED");
    const Word& signature = find_word(words, 1, "SIGNATURE");
    EXPECT_EQ(grid_rows(words, 1, text.y1, meanings.y0),
              (std::vector<std::string>{"ARL SIXTY TWO CHRISTMAS X", "ARL FIFTY ONE NEWINGTON X",
                                        "LOVE MOM"}));
    EXPECT_EQ(lines_in(words, 1, meanings.y0, signature.y0),
              (std::vector<std::string>{
                  "THE ARL NUMBERED RADIOGRAMS OF THE TEXT, FOR THE ADDRESSEE",
                  "ARL SIXTY TWO: Greetings and best wishes to you for a pleasant CHRISTMAS "
                  "holiday season.",
                  "ARL FIFTY ONE: Greetings by Amateur Radio. This message is sent as a free "
                  "public service by ham radio operators at NEWINGTON.",
                  "Am having a wonderful time."}));
    EXPECT_EQ(lines_in(words, 1, signature.y0, signature.y0 + 40),
              (std::vector<std::string>{"SIGNATURE", "SAMPLE CLUB"}));
}

TEST(RadiogramForm, ALongTextFlowsOntoTheNextPageInOrder) {
    testing::ScratchWorkDir dir;
    MessageForm form = worked_example_form();
    std::vector<std::string> groups;
    for (size_t line = 0; line < 12; ++line) {
        form.text_lines[line].clear();
        for (int g = 0; g < 6; ++g) {
            groups.push_back("G" + std::to_string(groups.size() + 1));
            form.text_lines[line] += (g ? " " : "") + groups.back();
        }
    }
    testing::write_messages({form});
    ASSERT_EQ(run_novex_log({"--origin", "NEWINGTON CT", "form", "42", "-o", "long.pdf"}).status,
              0);
    ASSERT_EQ(pages_of("long.pdf"), 2);
    const std::vector<Word> words = words_of("long.pdf");
    const auto rows_of = [&](size_t first, size_t last) {
        std::vector<std::string> rows;
        for (size_t g = first; g < last; ++g) {
            if ((g - first) % 5 == 0) rows.emplace_back();
            rows.back() += (rows.back().empty() ? "" : " ") + groups[g];
        }
        return rows;
    };
    const Word& text = find_word(words, 1, "TEXT");
    const Word& signature = find_word(words, 1, "SIGNATURE");
    std::vector<std::string> first_page = rows_of(0, 25);
    first_page.push_back("THE TEXT GOES ON, GROUPS 26 TO 72, ON PAGE 2");
    EXPECT_EQ(grid_rows(words, 1, text.y1, find_word(words, 1, "GOES").y0), rows_of(0, 25));
    EXPECT_EQ(lines_in(words, 1, text.y1, signature.y0), first_page);
    EXPECT_EQ(lines_in(words, 1, 760, 792), std::vector<std::string>{"PAGE 1 OF 2"});

    const Word& more = find_word(words, 2, "TEXT,");
    std::vector<std::string> second_page = {"RADIOGRAM NR 42, THE TEXT GOES ON",
                                            "TEXT, GROUPS 26 TO 72"};
    for (const std::string& row : rows_of(25, 72)) second_page.push_back(row);
    second_page.push_back("PAGE 2 OF 2");
    EXPECT_EQ(lines_in(words, 2, 0, 792), second_page);
    EXPECT_EQ(grid_rows(words, 2, more.y1, 760), rows_of(25, 72));

    // Both pages render, each with ink where its grid is.
    ASSERT_EQ(std::system("pdftoppm -gray -r 24 long.pdf page"), 0);
    for (const char* page : {"page-1.pgm", "page-2.pgm"}) {
        const std::string pgm = testing::read_bytes(page);
        ASSERT_TRUE(pgm.starts_with("P5\n204 264\n255\n")) << page << ": " << pgm.substr(0, 20);
        const std::string pixels = pgm.substr(std::string("P5\n204 264\n255\n").size());
        ASSERT_EQ(pixels.size(), 204u * 264u) << page;
        size_t dark = 0;
        for (size_t row = 40; row < 140; ++row) {
            for (size_t column = 12; column < 192; ++column)
                dark += static_cast<uint8_t>(pixels[row * 204 + column]) < 128;
        }
        EXPECT_GT(dark, 200u) << page;
    }
}

TEST(RadiogramForm, AFailureIsOneLineAndLeavesNoFileBehind) {
    testing::ScratchWorkDir dir;
    MessageForm empty;
    empty.message_number = "7";
    testing::write_messages({worked_example_form(), empty});
    write_station_file("origin = NEWINGTON CT\nstation = N0ORIG\n");
    // A full disk and a read-only one, where this machine lets the test mount them.
    const std::string why_not = dir.mount_tmpfs("full", 8192) + dir.mount_tmpfs("ro", 8192);
    const bool disks = why_not.empty() && dir.remount_read_only("ro").empty();
    if (disks) testing::write_bytes("full/old.pdf", "the earlier form");
    struct Bad {
        std::vector<std::string> args;
        std::string err;
        int status = 2;
    };
    std::vector<Bad> bad = {
        {{"form", "99", "-o", "x.pdf"}, "the log holds no message number 99", 1},
        {{"form", "#2", "-o", "x.pdf"},
         "record #2 cannot go out as a radiogram: its addressee (TO) and text are empty"},
        {{"form", "42", "-o", "missing/x.pdf"},
         "cannot write missing/x.pdf: No such file or directory"},
        {{"form", "42", "-o"}, "form: -o needs a file name"},
        {{"form", "42", "43"}, "form: unexpected argument '43' (novex-log --help)"},
    };
    if (disks) {
        bad.push_back({{"form", "42", "-o", "full/old.pdf"},
                       "cannot write full/old.pdf: No space left on device"});
        bad.push_back(
            {{"form", "42", "-o", "ro/x.pdf"}, "cannot write ro/x.pdf: Read-only file system"});
    }
    const auto listing = [] {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::recursive_directory_iterator("."))
            names.push_back(e.path().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> before = listing();
    for (const Bad& b : bad) {
        const auto run = run_novex_log(b.args);
        EXPECT_EQ(run.err, "novex-log: " + b.err + "\n") << b.args.back();
        EXPECT_EQ(run.status, b.status) << b.args.back();
        EXPECT_EQ(run.out, "") << b.args.back();
        EXPECT_EQ(listing(), before) << b.args.back();
    }
    if (disks) {
        EXPECT_EQ(testing::read_bytes("full/old.pdf"), "the earlier form");
    }
    if (!disks) GTEST_SKIP() << "the full and read-only disks untested: " << why_not;
}

// Where fonts-dejavu-core put the fonts, they are read from their files: fontconfig's
// configuration, which costs more to read than the rest of the form, is never opened.
TEST(RadiogramForm, TheFontsAreReadFromTheirFilesWithoutFontconfigsConfiguration) {
    const std::string dejavu = "/usr/share/fonts/truetype/dejavu/";
    if (!std::filesystem::exists(dejavu + "DejaVuSans.ttf"))
        GTEST_SKIP() << "fonts-dejavu-core is not installed";
    testing::ScratchWorkDir dir;
    testing::write_messages({worked_example_form()});
    write_station_file("origin = NEWINGTON CT\nstation = N0ORIG\n");
    // The sanitizers' leak checker cannot work under strace: the other tests look for leaks.
    const std::string command =
        "XDG_CONFIG_HOME=\"$PWD/config\" ASAN_OPTIONS=detect_leaks=0 strace -f "
        "-e trace=open,openat -o trace '" NOVEX_LOG_BIN "' form 42 -o 42.pdf >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(pages_of("42.pdf"), 1);
    const std::string trace = testing::read_bytes("trace");
    for (const char* file :
         {"DejaVuSans.ttf\"", "DejaVuSans-Bold.ttf\"", "DejaVuSansMono-Bold.ttf\""})
        EXPECT_NE(trace.find(dejavu + file), std::string::npos) << file;
    EXPECT_EQ(trace.find("fonts.conf"), std::string::npos);
    EXPECT_EQ(trace.find("/etc/fonts/"), std::string::npos);
}

// cairo is loaded only to draw: where it cannot be loaded (here a file in its name that is no
// library, found first through LD_LIBRARY_PATH), form and print --form say so in one line and
// leave nothing behind, and every command that draws nothing answers as it does with cairo.
TEST(RadiogramForm, WithoutCairoOnlyTheFormsFail) {
    testing::ScratchWorkDir dir;
    testing::write_messages({worked_example_form()});
    write_station_file("origin = NEWINGTON CT\nstation = N0ORIG\n");
    std::filesystem::create_directories("no-cairo");
    testing::write_bytes("no-cairo/libcairo.so.2", "not a library\n");
    const std::string library_path = (dir / "no-cairo").string();
    const std::vector<std::string> without = {"LANG=C.UTF-8", "LD_LIBRARY_PATH=" + library_path,
                                              "CUPS_SERVER=" + (dir / "no-cups").string()};
    const std::string why =
        "novex-log: cannot draw the form without cairo (libcairo2): " + library_path +
        "/libcairo.so.2: file too short\n";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"form", "42", "-o", "42.pdf"}, {"print", "--form", "42"}}) {
        const auto run = run_novex_log(args, without);
        EXPECT_EQ(run.err, why) << args[0];
        EXPECT_EQ(run.out, "") << args[0];
        EXPECT_EQ(run.status, 2) << args[0];
    }
    EXPECT_FALSE(std::filesystem::exists("42.pdf"));

    for (const std::vector<std::string>& args : {std::vector<std::string>{"list"},
                                                 {"verify"},
                                                 {"stats"},
                                                 {"search", "HAPPY"},
                                                 {"show", "42"},
                                                 {"radiogram", "42"},
                                                 {"check", "42"},
                                                 {"list", "--json"}}) {
        const auto drawn_by_none = run_novex_log(args, without);
        const auto with_cairo = run_novex_log(args);
        EXPECT_EQ(drawn_by_none.out, with_cairo.out) << args[0];
        EXPECT_EQ(drawn_by_none.err, with_cairo.err) << args[0];
        EXPECT_EQ(drawn_by_none.status, 0) << args[0];
        EXPECT_NE(drawn_by_none.out, "") << args[0];
    }
    // And with cairo in reach again, the form is drawn.
    EXPECT_EQ(run_novex_log({"form", "42", "-o", "42.pdf"}).status, 0);
    EXPECT_EQ(pages_of("42.pdf"), 1);
}

}  // namespace
}  // namespace novex

namespace novex {
namespace {

// A received and relayed message: RECEIVED FROM and SENT TO filled from the handling record,
// and THIS RADIO MESSAGE WAS RECEIVED AT with the station's call and place. Each value stands on
// its label's line in a larger face, so it reads back just above the label.
TEST(RadiogramForm, TheHandlingBoxesShowWhatTheHandlingRecordSays) {
    testing::ScratchWorkDir dir;
    testing::write_messages({worked_example_form()});
    write_station_file("origin = HARTFORD CT\nstation = W1AW\n");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"42", "--received-from", "K1ABC", "--net", "CTN", "--at",
                                   "2026-12-21 1415", "--origin", "NEWINGTON CT"},
          {"42", "--sent-to", "W2XYZ", "--net", "EAN", "--at", "2026-12-22 0905"}}) {
        std::vector<std::string> a = {"handled"};
        a.insert(a.end(), args.begin(), args.end());
        ASSERT_EQ(run_novex_log(a).status, 0);
    }
    ASSERT_EQ(run_novex_log({"form", "42", "-o", "42.pdf"}).status, 0);
    const std::vector<Word> words = words_of("42.pdf");
    const Word& received = find_word(words, 1, "RECEIVED", true);
    const Word& sent = find_word(words, 1, "SENT", true);
    EXPECT_EQ(
        lines_in(words, 1, received.y0, 792, 0, sent.x0 - 4),
        (std::vector<std::string>{"RECEIVED FROM", "K1ABC CTN", "DEC 21 1415Z", "DATE TIME"}));
    EXPECT_EQ(lines_in(words, 1, received.y0, 792, sent.x0 - 4, 612),
              (std::vector<std::string>{"SENT TO", "W2XYZ EAN", "DEC 22 0905Z", "DATE TIME"}));
    const Word& to = find_word(words, 1, "TO");
    const Word& text = find_word(words, 1, "TEXT");
    EXPECT_EQ(lines_in(words, 1, to.y0, text.y0, 336, 612),
              (std::vector<std::string>{"THIS RADIO MESSAGE WAS RECEIVED AT", "W1AW",
                                        "AMATEUR STATION", "PHONE", "NAME", "STREET ADDRESS",
                                        "HARTFORD CT", "CITY, STATE, ZIP"}));
}

}  // namespace
}  // namespace novex
