// Lines folded to a terminal's width: where they break, what is dropped, how they go on. The
// writers, which go a run at a time, against a writer that goes a character at a time.
#include "log/reader/output.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/cp437.h"

namespace novex {
namespace {

// The writers one character at a time, as plainly as they can be said.
std::string utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

std::string shown(char c, Charset charset) {
    const auto code = static_cast<uint8_t>(c);
    if (code >= 32 && code < 127) return std::string(1, c);
    if (charset == Charset::Utf8) return utf8(cp437_to_unicode(code));
    return std::string(1, cp437_to_ascii(code));
}

std::string text_of(std::string_view s, Charset charset) {
    std::string out;
    for (char c : s) out += shown(c, charset);
    return out;
}

std::string json_of(std::string_view s, Charset charset) {
    std::string out = "\"";
    for (char c : s) {
        const auto code = static_cast<uint8_t>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (code == 0) {
            out += "\\u0000";
        } else if ((code >= 32 && code < 127) || charset == Charset::Utf8) {
            out += shown(c, charset);
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x",
                          static_cast<unsigned>(cp437_to_unicode(code)));
            out += escape;
        }
    }
    return out + "\"";
}

// A field a spreadsheet would take for a formula, by its first character as written, is guarded.
std::string csv_of(std::string_view s, bool guard_formulas, Charset charset) {
    const auto formula = [](char c) {
        return std::string_view("=+-@\t\r").find(c) != std::string_view::npos;
    };
    const bool guard = guard_formulas && !s.empty() &&
                       (formula(s.front()) || (shown(s.front(), charset).size() == 1 &&
                                               formula(shown(s.front(), charset).front())));
    const std::string field = (guard ? "'" : "") + std::string(s);
    const bool quote = field.find_first_of(",\"\r\n") != std::string::npos ||
                       (!field.empty() && (field.front() == ' ' || field.back() == ' '));
    if (!quote) return text_of(field, charset);
    std::string out = "\"";
    for (char c : field) out += c == '"' ? "\"\"" : shown(c, charset);
    return out + "\"";
}

std::string column_of(std::string_view s, size_t width, std::string_view cut, Charset charset) {
    if (s.size() > width) return text_of(s.substr(0, width - 1), charset) + std::string(cut);
    return text_of(s, charset) + std::string(width - s.size(), ' ');
}

std::string right_column_of(std::string_view s, size_t width, Charset charset) {
    return std::string(width > s.size() ? width - s.size() : 0, ' ') + text_of(s, charset);
}

// Every byte at the places where the writers' words and blocks begin and end, and the bytes that
// need work at every place, in texts as long as the runs the writers look at and around them (under
// four, under eight, under sixteen, a block and a piece, two blocks and more), next to plain text
// and to a second byte that needs work; then texts of nothing but such bytes.
std::vector<std::string> tricky_texts() {
    std::vector<std::string> texts;
    const std::vector<size_t> lengths = {0,  1,  2,  3,  4,  5,  7,  8,  9, 15,
                                         16, 17, 24, 31, 32, 33, 47, 48, 50};
    const std::string_view worked = std::string_view("\0\x1f \",=\\\x7f\xc5\xff", 10);
    for (size_t length : lengths) {
        const std::string plain(length, 'x');
        texts.push_back(plain);
        for (size_t at = 0; at < length; ++at) {
            const bool edge = at == 0 || at + 1 == length || at == 7 || at == 8 || at == 15 ||
                              at == 16 || at == 31 || at == 32;
            for (int code = 0; code < 256; ++code) {
                const char c = static_cast<char>(code);
                const bool works = worked.find(c) != std::string_view::npos;
                if (!edge && !works) continue;
                std::string t = plain;
                t[at] = c;
                texts.push_back(t);
                if (works && at + 5 < length) {
                    t[at + 5] = '"';
                    texts.push_back(t);
                }
            }
        }
    }
    for (const char* t :
         {"\"\\\"", "\x7f\x7f\x7f\x7f\x7f\x7f\x7f\x7f\x7f\x7f\x7f\x7f\x7f\x7f\x7f\x7f\x7f",
          "\xc9\xcd\xcd\xbb\xba  \xba\xc8\xcd\xcd\xbc", " lead", "trail ", " ", ",", "=1+2", "\r\n",
          "caf\x82 \xe1", "\xff\xfe\xc0\x80"}) {
        texts.emplace_back(t);
    }
    std::string every;
    for (int code = 0; code < 256; ++code) every += static_cast<char>(code);
    texts.push_back(every);
    texts.push_back(every + every);
    return texts;
}

TEST(OutputWriters, ARunAtATimeWritesWhatACharacterAtATimeWould) {
    const std::vector<std::string> texts = tricky_texts();
    for (Charset charset : {Charset::Utf8, Charset::Ascii}) {
        Output out(charset, -1);
        for (const std::string& t : texts) {
            const auto written = [&](auto write) {
                out.clear();
                write();
                return std::string(out.collected());
            };
            const auto on = [&] { return testing::PrintToString(t); };
            ASSERT_EQ(written([&] { out.text(t); }), text_of(t, charset)) << on();
            ASSERT_EQ(written([&] { out.json(t); }), json_of(t, charset)) << on();
            ASSERT_EQ(written([&] { out.csv(t); }), csv_of(t, false, charset)) << on();
            ASSERT_EQ(written([&] { out.csv(t, true); }), csv_of(t, true, charset)) << on();
            for (size_t width : {size_t{1}, size_t{7}, size_t{22}, size_t{40}}) {
                ASSERT_EQ(written([&] { out.column(t, width); }), column_of(t, width, "~", charset))
                    << on() << width;
            }
            // After a key or a comma, as alone.
            ASSERT_EQ(written([&] { out.json(",\"to\":", t); }), ",\"to\":" + json_of(t, charset))
                << on();
            for (bool guard : {false, true}) {
                ASSERT_EQ(written([&] { out.csv_after_comma(t, guard); }),
                          "," + csv_of(t, guard, charset))
                    << on();
            }
            // Several in a row, each as alone.
            const std::string_view keys[] = {",\"a\":", ","}, values[] = {t, t};
            ASSERT_EQ(written([&] { out.json(keys, values); }),
                      ",\"a\":" + json_of(t, charset) + "," + json_of(t, charset))
                << on();
            const std::string_view fields[] = {t, "=x", t};
            for (bool guard : {false, true}) {
                ASSERT_EQ(written([&] { out.csv_after_commas(fields, guard); }),
                          "," + csv_of(t, guard, charset) + "," + csv_of("=x", guard, charset) +
                              "," + csv_of(t, guard, charset))
                    << on();
            }
            const Output::Column row[] = {
                {t, 9},           {{}, 2},          {t, 33, 0, false, true},
                {t, 17, 0, true}, {t, 5, 3, false}, {"x", 4, 2, true}};
            const std::string whole =
                column_of(t, 9, "~", charset) + "  " + column_of(t, 33, "\u2026", charset) +
                right_column_of(t, 17, charset) + column_of(t, 5, "~", charset) + "   " +
                right_column_of("x", 4, charset) + "  ";
            ASSERT_EQ(written([&] { out.columns(row, "\u2026"); }), whole) << on();
            // The same row laid out once, its texts given apart.
            const Output::Row laid_out(row, "\u2026");
            const std::string_view texts[] = {t, {}, t, t, t, "x"};
            ASSERT_EQ(written([&] { out.columns(laid_out, texts); }), whole) << on();
            // A text far into a long row, where the row is tested in blocks.
            const Output::Column tail[] = {{{}, 80}, {t, 40}};
            const std::string_view tail_texts[] = {{}, t};
            ASSERT_EQ(written([&] { out.columns(Output::Row(tail, "~"), tail_texts); }),
                      std::string(80, ' ') + column_of(t, 40, "~", charset))
                << on();
        }
    }
}

TEST(OutputWriters, NumbersInDecimal) {
    Output out(Charset::Ascii, -1);
    for (uint64_t n :
         {uint64_t{0}, uint64_t{7}, uint64_t{10}, uint64_t{99}, uint64_t{100}, uint64_t{4195049},
          uint64_t{9999999999999999999u}, uint64_t{10000000000000000000u}, UINT64_MAX}) {
        out.clear();
        EXPECT_EQ(out.number(n).collected(), std::to_string(n));
    }
    // Right-aligned after a prefix; wider than the width, as they are.
    struct Case {
        uint64_t n;
        size_t width;
        std::string_view prefix, written;
    };
    const Case cases[] = {{6, 7, "", "      6"},
                          {25, 7, "ARL ", " ARL 25"},
                          {123, 2, "", "123"},
                          {17, 6, "ARL ", "ARL 17"},
                          {0, 40, "#", "                                      #0"}};
    for (const Case& c : cases) {
        out.clear();
        EXPECT_EQ(out.number(c.n, c.width, c.prefix).collected(), c.written);
    }
    // Left in a column, cut as a column's text where wider.
    const Case columns[] = {
        {1, 7, "#", "#1     "},       {999999, 7, "#", "#999999"},
        {1234567, 7, "#", "#12345~"}, {12, 2, "", "12"},
        {123, 2, "", "1~"},           {4195049, 20, "ARL ", "ARL 4195049         "}};
    for (const Case& c : columns) {
        out.clear();
        EXPECT_EQ(out.number_column(c.n, c.width, c.prefix).collected(), c.written);
    }
}

// What goes in pieces comes out whole, past the size at which a standard output is written.
TEST(OutputWriters, ACollectionLongerThanAWriteKeepsEveryByteInOrder) {
    Output out(Charset::Utf8, -1);
    std::string expected;
    for (uint64_t k = 0; k < 40000; ++k) {
        out.raw("#").number(k).json("\xc9\xcd \"x\"").csv(" y ").text("\x01").column("z", 3);
        expected += "#" + std::to_string(k) + "\"\u2554\u2550 \\\"x\\\"\"\" y \"\u263az  ";
    }
    EXPECT_EQ(out.collected(), expected);
}

TEST(FoldLines, EveryPieceFitsAndBreaksAtABlank) {
    struct Case {
        std::string text;
        size_t width;
        std::string folded;
    };
    const Case cases[] = {
        // Lines that fit, an empty one among them, stay as they are; so does every line at 0.
        {"one two\n\nthree\n", 7, "one two\n\nthree\n"},
        {"one two three", 0, "one two three"},
        // At the last blank within the width, the rest indented by two.
        {"one two three four", 9, "one two\n  three\n  four"},
        // A blank just past the width ends the piece at the width.
        {"abcd ef", 4, "abcd\n  ef"},
        // A run of blanks (a record's zones) is dropped whole where the line breaks.
        {"PRIORITY: ROUTINE      HANDLE: HXG", 24, "PRIORITY: ROUTINE\n  HANDLE: HXG"},
        // No blank to break at: cut at the width.
        {"abcdefghij", 4, "abcd\n  ef\n  gh\n  ij"},
        // Blanks at the end of a long line are not carried onto a line of their own.
        {"abc def        ", 7, "abc def"},
        // Characters are counted, not bytes: eight blocks of three bytes each fit in eight.
        {"\u2588\u2588\u2588\u2588 \u2588\u2588\u2588", 8,
         "\u2588\u2588\u2588\u2588 \u2588\u2588\u2588"},
        {"\u00e9\u00e9\u00e9 \u00e9\u00e9\u00e9", 5, "\u00e9\u00e9\u00e9\n  \u00e9\u00e9\u00e9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(fold_lines(c.text, c.width), c.folded);
    }
}

}  // namespace
}  // namespace novex
