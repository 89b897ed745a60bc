#include "platform/terminal/key_decoder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>

namespace novex {

// Readable failures: "Up", "'a'", "27".
void PrintTo(const Key& k, std::ostream* os) {
    if (k.is_ascii()) {
        if (k.code >= 32 && k.code < 127)
            *os << '\'' << static_cast<char>(k.code) << '\'';
        else
            *os << static_cast<int>(k.code);
    } else {
        *os << "ext#" << static_cast<int>(k.extended);
    }
}

namespace {

using EK = ExtendedKey;
using Keys = std::vector<Key>;

Key a(uint8_t c) {
    return Key::ascii(c);
}
Key x(EK k) {
    return Key::ext(k);
}

constexpr Ticks later = 1000;  // long after any Esc timeout

// Every key the bytes give once they have all arrived at time 0 and the Esc timeout has passed.
Keys decode_all(KeyDecoder& d, const std::string& bytes) {
    d.feed(bytes, 0);
    Keys keys;
    while (auto k = d.next(later)) keys.push_back(*k);
    return keys;
}

struct Case {
    const char* name;
    std::string bytes;
    Keys keys;
};

void expect_cases(const std::vector<Case>& cases, const std::vector<KeyString>& table = {}) {
    for (const auto& c : cases) {
        KeyDecoder d(table);
        EXPECT_EQ(decode_all(d, c.bytes), c.keys) << c.name;
    }
}

TEST(KeyDecoder, SingleBytes) {
    expect_cases({
        {"letters and digits", "aZ5 ~", {a('a'), a('Z'), a('5'), a(' '), a('~')}},
        {"DEL and BS are Backspace", "\x7f\x08", {a(8), a(8)}},
        {"CR is Enter, LF is Ctrl-J", "\r\n", {a(13), a(10)}},
        {"Tab", "\t", {a(9)}},
        {"Ctrl letters", "\x01\x02\x03\x1a", {a(1), a(2), a(3), a(26)}},
        {"Ctrl-\\ and Ctrl-]", "\x1c\x1d", {a(28), a(29)}},
        {"NUL", std::string(1, '\0'), {a(0)}},
    });
}

TEST(KeyDecoder, XtermAndConsoleForms) {
    expect_cases({
        {"CSI arrows",
         "\x1b[A\x1b[B\x1b[C\x1b[D",
         {x(EK::Up), x(EK::Down), x(EK::Right), x(EK::Left)}},
        {"SS3 arrows",
         "\x1bOA\x1bOB\x1bOC\x1bOD",
         {x(EK::Up), x(EK::Down), x(EK::Right), x(EK::Left)}},
        {"Home and End",
         "\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1~\x1b[4~\x1b[7~\x1b[8~",
         {x(EK::Home), x(EK::End), x(EK::Home), x(EK::End), x(EK::Home), x(EK::End), x(EK::Home),
          x(EK::End)}},
        {"editing keys",
         "\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
         {x(EK::Insert), x(EK::Delete), x(EK::PageUp), x(EK::PageDown)}},
        {"F1-F4 in SS3", "\x1bOP\x1bOQ\x1bOR\x1bOS", {x(EK::F1), x(EK::F2), x(EK::F3), x(EK::F4)}},
        {"F1-F5 of vt220/rxvt",
         "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~",
         {x(EK::F1), x(EK::F2), x(EK::F3), x(EK::F4), x(EK::F5)}},
        {"F6-F12",
         "\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
         {x(EK::F6), x(EK::F7), x(EK::F8), x(EK::F9), x(EK::F10), x(EK::F11), x(EK::F12)}},
        {"Linux console F1-F5",
         "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
         {x(EK::F1), x(EK::F2), x(EK::F3), x(EK::F4), x(EK::F5)}},
        {"Ctrl-Left/Right, with Shift too",
         "\x1b[1;5D\x1b[1;5C\x1b[1;6D",
         {x(EK::CtrlLeft), x(EK::CtrlRight), x(EK::CtrlLeft)}},
        {"Ctrl-Home/End/PgUp/PgDn",
         "\x1b[1;5H\x1b[1;5F\x1b[5;5~\x1b[6;5~",
         {x(EK::CtrlHome), x(EK::CtrlEnd), x(EK::CtrlPageUp), x(EK::CtrlPageDown)}},
        {"old xterm SS3 modifier", "\x1bO5D", {x(EK::CtrlLeft)}},
        {"rxvt Ctrl and Shift",
         "\x1b[7^\x1b[3$\x1bOd\x1b[c\x1bOa",
         {x(EK::CtrlHome), x(EK::Delete), x(EK::CtrlLeft), x(EK::Right), x(EK::Other)}},
        {"Shift leaves cursor keys plain", "\x1b[1;2A\x1b[1;2H", {x(EK::Up), x(EK::Home)}},
        {"Alt and Ctrl-Up have no PC use",
         "\x1b[1;3D\x1b[1;5A\x1b[1;9C",
         {x(EK::Other), x(EK::Other), x(EK::Other)}},
        {"shifted and combined F-keys",
         "\x1b[1;2P\x1b[15;5~\x1b[24;3~\x1bO2Q\x1b[25~\x1b[34~",
         {x(EK::ShiftedFunction), x(EK::ShiftedFunction), x(EK::ShiftedFunction),
          x(EK::ShiftedFunction), x(EK::ShiftedFunction), x(EK::ShiftedFunction)}},
        {"keypad in application mode",
         "\x1bOM\x1bOp\x1bOy\x1bOk\x1bOn",
         {a(13), a('0'), a('9'), a('+'), a('.')}},
        {"Shift-Tab", "\x1b[Z", {x(EK::Other)}},
        {"xterm modifyOtherKeys", "\x1b[27;5;99~\x1b[27;2;65~", {a(3), a('A')}},
    });
}

// Esc and what follows it in one read, as a multiplexer hands them over: Esc, then the
// following bytes as keys of their own. Alt comes only from sequences that say so.
TEST(KeyDecoder, EscAndTheNextKeyInOneRead) {
    expect_cases({
        {"Esc and letters or digits",
         "\x1bx\x1b"
         "5",
         {a(27), a('x'), a(27), a('5')}},
        {"lone Esc once the timeout passed", "\x1b", {a(27)}},
        {"Esc Esc", "\x1b\x1b", {a(27), a(27)}},
        {"Esc and [ alone", "\x1b[", {a(27), a('[')}},
        {"Esc and O alone", "\x1bO", {a(27), a('O')}},
        {"Esc and a capital, as typed under GNU screen",
         "\x1b"
         "ABC\r",
         {a(27), a('A'), a('B'), a('C'), a(13)}},
        {"Esc before a sequence is Alt with that key", "\x1b\x1b[A", {x(EK::Other)}},
        {"Esc and a control key", "\x1b\r", {a(27), a(13)}},
        {"Esc and a non-ASCII character", "\x1b\xc3\xa9", {a(27), a(0x82)}},
        {"Alt in the keyboard protocol", "\x1b[97;3u", {x(EK::AltLetter)}},
        {"Alt in modifyOtherKeys", "\x1b[27;3;97~", {x(EK::AltLetter)}},
    });
}

TEST(KeyDecoder, TextBeyondAscii) {
    expect_cases({
        {"UTF-8 with a code page 437 code",
         "\xc3\xa9\xc3\x84\xe2\x95\x94\xc2\xa3",
         {a(0x82), a(0x8E), a(0xC9), a(0x9C)}},
        {"UTF-8 without one", "\xe2\x82\xac\xf0\x9f\x98\x80", {x(EK::Other), x(EK::Other)}},
        {"8-bit bytes that are not UTF-8", "\x82\xe9z", {a(0x82), a(0xE9), a('z')}},
        {"overlong form and surrogate",
         "\xc0\xaf\xed\xa0\x80",
         {a(0xC0), a(0xAF), a(0xED), a(0xA0), a(0x80)}},
        {"cut-off sequence before ASCII", "\xe2\x95z", {a(0xE2), a(0x95), a('z')}},
    });
}

TEST(KeyDecoder, UnknownSequencesAreSwallowedWhole) {
    expect_cases({
        {"unknown CSI", "\x1b[99;3Xq", {x(EK::Other), a('q')}},
        {"unknown tilde number", "\x1b[99~", {x(EK::Other)}},
        {"unknown SS3", "\x1bOZ", {x(EK::Other)}},
        {"CSI with intermediates", "\x1b[1 q", {x(EK::Other)}},
        {"CSI broken off by a control byte", "\x1b[12\x1b[A", {x(EK::Other), x(EK::Up)}},
        {"unfinished CSI settles as Other", "\x1b[1;5", {x(EK::Other)}},
        {"runaway CSI, all of it", "\x1b[" + std::string(100, '1') + "~z", {x(EK::Other), a('z')}},
        {"terminal replies give no key", "\x1b[?1u\x1b[?62;22c\x1b[>1;2c\x1b[<0;1;1M", {}},
    });
}

TEST(KeyDecoder, ProgressiveKeyboardProtocol) {
    expect_cases({
        {"plain text with its text",
         "\x1b[97u\x1b[97;2;65u\x1b[233;;233u",
         {a('a'), a('A'), a(0x82)}},
        {"shifted key without text", "\x1b[49:33;2u\x1b[97;2u", {a('!'), a('A')}},
        {"Ctrl letters are control codes",
         "\x1b[99;5u\x1b[98;5u\x1b[92;5u\x1b[93;5u",
         {a(3), a(2), a(28), a(29)}},
        {"Alt letter", "\x1b[120;3u", {x(EK::AltLetter)}},
        {"Enter, Tab, Backspace, Esc",
         "\x1b[13u\x1b[9u\x1b[127u\x1b[27u",
         {a(13), a(9), a(8), a(27)}},
        {"Ctrl-Enter is Ctrl-J", "\x1b[13;5u", {a(10)}},
        {"lone modifiers",
         "\x1b[57441;2u\x1b[57442;5u\x1b[57443;3u\x1b[57448u",
         {x(EK::Modifier), x(EK::Modifier), x(EK::Modifier), x(EK::Modifier)}},
        {"locks",
         "\x1b[57358;65u\x1b[57359u\x1b[57360;129u",
         {x(EK::Lock), x(EK::Lock), x(EK::Lock)}},
        {"Pause, Ctrl-Break, Ctrl-NumLock, Ctrl-PrtSc",
         "\x1b[57362u\x1b[57362;5u\x1b[57360;5u\x1b[57361;5u",
         {x(EK::PauseKey), x(EK::Break), x(EK::PauseKey), x(EK::PrintEcho)}},
        {"PrtSc alone, Ctrl-Alt-NumLock", "\x1b[57361u\x1b[57360;7u", {x(EK::Other), x(EK::Lock)}},
        {"lock state bits do not count as modifiers",
         "\x1b[97;129;97u\x1b[1;133D",
         {a('a'), x(EK::CtrlLeft)}},
        {"releases give nothing", "\x1b[97;1:3u\x1b[1;1:3A\x1b[57441;2:3u", {}},
        {"repeats are presses", "\x1b[97;1:2;97u", {a('a')}},
        {"keypad digits and cursor keys",
         "\x1b[57400;129;49u\x1b[57400u\x1b[57419u\x1b[57414u",
         {a('1'), x(EK::End), x(EK::Up), a(13)}},
        {"media and F13 keys", "\x1b[57428u\x1b[57376u", {x(EK::Other), x(EK::Other)}},
        {"legacy forms with event types",
         "\x1b[1;5:1D\x1b[3;1:2~",
         {x(EK::CtrlLeft), x(EK::Delete)}},
    });
}

TEST(KeyDecoder, TerminfoTableComesFirst) {
    // A vt52-like entry would otherwise be Esc and A; a longer entry makes its prefix wait.
    const std::vector<KeyString> table = {
        {"\x1b"
         "A",
         x(EK::Up)},
        {"\x1b?p", x(EK::Insert)},
        {"\x1b[1~", x(EK::Other)},
        {"\x7f", x(EK::Delete)},  // single bytes keep their fixed meaning
    };
    expect_cases({{"table entries",
                   "\x1b"
                   "A\x1b?p\x1b[1~\x7f",
                   {x(EK::Up), x(EK::Insert), x(EK::Other), a(8)}}},
                 table);
    KeyDecoder d(table);
    d.feed("\x1b?", 0);
    EXPECT_EQ(d.next(0), std::nullopt) << "a prefix of an entry waits";
    d.feed("p", 0.1);
    EXPECT_EQ(d.next(0.1), x(EK::Insert));

    // An entry that begins a longer one waits for the rest as well, and is itself once the
    // timeout has passed.
    const std::vector<KeyString> nested = {{"\x1b[1", x(EK::F10)}, {"\x1b[1;5", x(EK::F11)}};
    KeyDecoder split(nested);
    split.feed("\x1b[1", 0);
    EXPECT_EQ(split.next(0), std::nullopt) << "the start of a longer entry waits";
    split.feed(";5", 0.1);
    EXPECT_EQ(split.next(0.1), x(EK::F11));
    split.feed("\x1b[1", 1);
    EXPECT_EQ(split.next(1 + KeyDecoder::escape_timeout), x(EK::F10));
}

TEST(KeyDecoder, LoneEscWaitsForItsTimeout) {
    KeyDecoder d;
    d.feed("\x1b", 10);
    EXPECT_EQ(d.next(10), std::nullopt);
    ASSERT_TRUE(d.deadline().has_value());
    EXPECT_DOUBLE_EQ(*d.deadline(), 10 + KeyDecoder::escape_timeout);
    EXPECT_EQ(d.next(*d.deadline() - 0.01), std::nullopt);
    EXPECT_EQ(d.next(*d.deadline()), a(27));
    EXPECT_EQ(d.deadline(), std::nullopt);
}

TEST(KeyDecoder, SequencesArrivingInPieces) {
    struct Piece {
        std::string bytes;
        Ticks at;
    };
    struct Split {
        const char* name;
        std::vector<Piece> pieces;
        Keys keys;
    };
    const Ticks gap = KeyDecoder::escape_timeout / 2;  // each piece within the timeout
    const std::vector<Split> splits = {
        {"Esc, then [A", {{"\x1b", 0}, {"[A", gap}}, {x(EK::Up)}},
        {"byte by byte",
         {{"\x1b", 0}, {"[", gap}, {"1", 2 * gap}, {";", 3 * gap}, {"5", 4 * gap}, {"D", 5 * gap}},
         {x(EK::CtrlLeft)}},
        {"UTF-8 in two reads", {{"\xc3", 0}, {"\xa9", gap}}, {a(0x82)}},
        {"protocol key in two reads", {{"\x1b[5736", 0}, {"2;5u", gap}}, {x(EK::Break)}},
        {"Esc, then too late a letter", {{"\x1b", 0}, {"x", 3 * gap}}, {a(27), a('x')}},
    };
    for (const auto& s : splits) {
        KeyDecoder d;
        Keys keys;
        for (const auto& piece : s.pieces) {
            // Time passes up to this piece's arrival: what settled before it comes out first.
            while (auto k = d.next(piece.at)) keys.push_back(*k);
            d.feed(piece.bytes, piece.at);
            while (auto k = d.next(piece.at)) keys.push_back(*k);
        }
        while (auto k = d.next(later)) keys.push_back(*k);
        EXPECT_EQ(keys, s.keys) << s.name;
    }
}

TEST(KeyDecoder, RepliesAreReportedAndClearedWhenTaken) {
    KeyDecoder d;
    d.feed("a\x1b[?0u\x1b[?62c", 0);
    EXPECT_EQ(d.next(0), a('a'));
    EXPECT_EQ(d.next(0), std::nullopt);
    TerminalReplies r = d.take_replies();
    EXPECT_TRUE(r.keyboard_protocol);
    EXPECT_TRUE(r.device_attributes);
    r = d.take_replies();
    EXPECT_FALSE(r.keyboard_protocol || r.device_attributes);
}

// The answers to the colour query (OSC 11, OSC 4;0), ended by ST or BEL, in any number of
// hexadecimal digits: no keys, the colours scaled to 16 bits. Esc and ] are still keys.
TEST(KeyDecoder, ColourRepliesAreNoKeys) {
    struct Case {
        const char* what;
        std::string bytes;
        std::optional<std::array<unsigned, 3>> background, colour0;
        Keys keys;
    };
    const std::array<unsigned, 3> black{0, 0, 0};
    const Case cases[] = {
        {"both, ended by ST",
         "\x1b]11;rgb:0000/0000/0000\x1b\\\x1b]4;0;rgb:00/00/00\x1b\\x",
         black,
         black,
         {a('x')}},
        {"ended by BEL, two digits",
         "\x1b]11;rgb:ff/80/00\x07",
         std::array<unsigned, 3>{65535, 32896, 0},
         std::nullopt,
         {}},
        {"not a colour", "\x1b]11;?\x07", std::nullopt, std::nullopt, {}},
        {"Esc, ] and a letter", "\x1b]a", std::nullopt, std::nullopt, {a(27), a(']'), a('a')}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KeyDecoder d;
        EXPECT_EQ(decode_all(d, c.bytes), c.keys);
        const TerminalReplies r = d.take_replies();
        EXPECT_EQ(r.background, c.background);
        EXPECT_EQ(r.colour0, c.colour0);
    }
}

// The cursor position report only while one is expected (else CSI 1 ; 4 R is a key: in xterm's
// table Alt-Shift-F3), the first one only; the terminal's version as XTVERSION gives it; Esc and
// P are still keys.
TEST(KeyDecoder, PositionAndVersionReplies) {
    struct Case {
        const char* what;
        bool expected;
        std::string bytes;
        std::optional<std::array<int, 2>> position;
        std::optional<std::string> version;
        Keys keys;
    };
    const std::vector<KeyString> xterm_table = {{"\x1b[1;4R", x(EK::ShiftedFunction)}};
    const Case cases[] = {
        {"expected", true, "\x1b[1;4Ra", std::array<int, 2>{1, 4}, std::nullopt, {a('a')}},
        {"only the first",
         true,
         "\x1b[1;2R\x1b[1;4R",
         std::array<int, 2>{1, 2},
         std::nullopt,
         {x(EK::ShiftedFunction)}},
        {"not expected", false, "\x1b[1;4R", std::nullopt, std::nullopt, {x(EK::ShiftedFunction)}},
        {"version", false, "\x1bP>|tmux 3.3a\x1b\\b", std::nullopt, "tmux 3.3a", {a('b')}},
        {"Esc, P and a letter",
         false,
         "\x1bPa",
         std::nullopt,
         std::nullopt,
         {a(27), a('P'), a('a')}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KeyDecoder d(xterm_table);
        d.expect_position_report(c.expected);
        EXPECT_EQ(decode_all(d, c.bytes), c.keys);
        const TerminalReplies r = d.take_replies();
        EXPECT_EQ(r.cursor_position, c.position);
        EXPECT_EQ(r.version, c.version);
    }
}

// An answer that trickles in, a byte 0.3 s apart: while answers are expected a lone Esc waits
// for the rest, and the start of an answer no key begins with waits at any time; none of it
// is a key. Once the device attributes have come, or the terminal has been quiet for the
// answer gap, Esc is Esc again after its short timeout.
TEST(KeyDecoder, TricklingAnswersAreNoKeys) {
    const Ticks gap = 0.3 * ticks_per_second;
    struct Case {
        const char* what;
        bool expected;
        size_t first;  // bytes that come together first; the rest one at a time
        std::string bytes;
        Keys keys;
    };
    const Case cases[] = {
        {"device attributes while expected", true, 1, "\x1b[?64;1c", {}},
        {"a colour while expected", true, 1, "\x1b]11;rgb:ff/ff/ff\x1b\\", {}},
        {"a version begun, at any time", false, 2, "\x1bP>|tmux 3.3a\x1b\\", {}},
        {"device attributes begun, at any time", false, 3, "\x1b[?1;2c", {}},
        {"a lone Esc not expected is a key",
         false,
         1,
         "\x1b[?1;2c",
         {a(27), a('['), a('?'), a('1'), a(';'), a('2'), a('c')}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KeyDecoder d;
        if (c.expected) d.expect_answers(0);
        Keys keys;
        Ticks t = 0;
        for (size_t i = 0; i < c.bytes.size(); i = i == 0 ? c.first : i + 1) {
            d.feed(c.bytes.substr(i, i == 0 ? c.first : 1), t);
            t += gap;
            while (auto k = d.next(t)) keys.push_back(*k);
        }
        while (auto k = d.next(t + KeyDecoder::answer_gap)) keys.push_back(*k);
        EXPECT_EQ(keys, c.keys);
    }
    // After the device attributes, and after the quiet time, a lone Esc settles at once.
    for (bool answered : {true, false}) {
        KeyDecoder d;
        d.expect_answers(0);
        if (answered) decode_all(d, "\x1b[?62c");
        const Ticks at = answered ? 1 : KeyDecoder::answer_gap;
        d.feed("\x1b", at);
        EXPECT_EQ(d.next(at + KeyDecoder::escape_timeout), a(27)) << answered;
    }
}

TEST(KeyDecoder, ClearDropsBytesAndKeys) {
    KeyDecoder d;
    d.feed("ab\x1b[", 0);
    EXPECT_EQ(d.next(0), a('a'));
    d.clear();
    EXPECT_EQ(d.next(later), std::nullopt);
    EXPECT_EQ(d.deadline(), std::nullopt);
}

}  // namespace
}  // namespace novex
