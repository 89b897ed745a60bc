#include "platform/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace novex {

namespace {

constexpr char32_t table[256] = {
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
    U' ',      U'!',      U'"',      U'#',      U'$',      U'%',      U'&',      U'\'',
    U'(',      U')',      U'*',      U'+',      U',',      U'-',      U'.',      U'/',
    U'0',      U'1',      U'2',      U'3',      U'4',      U'5',      U'6',      U'7',
    U'8',      U'9',      U':',      U';',      U'<',      U'=',      U'>',      U'?',
    U'@',      U'A',      U'B',      U'C',      U'D',      U'E',      U'F',      U'G',
    U'H',      U'I',      U'J',      U'K',      U'L',      U'M',      U'N',      U'O',
    U'P',      U'Q',      U'R',      U'S',      U'T',      U'U',      U'V',      U'W',
    U'X',      U'Y',      U'Z',      U'[',      U'\\',     U']',      U'^',      U'_',
    U'`',      U'a',      U'b',      U'c',      U'd',      U'e',      U'f',      U'g',
    U'h',      U'i',      U'j',      U'k',      U'l',      U'm',      U'n',      U'o',
    U'p',      U'q',      U'r',      U's',      U't',      U'u',      U'v',      U'w',
    U'x',      U'y',      U'z',      U'{',      U'|',      U'}',      U'~',      U'\u2302',
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',
    U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',
    U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',
    U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U'\u00A0',
};

// Unicode to code, sorted by Unicode for binary search. Code 0 and its blank are left out, so
// that a typed blank is code 32.
using Pair = std::pair<char32_t, uint8_t>;
const std::array<Pair, 255>& reverse_table() {
    static const std::array<Pair, 255> reverse = [] {
        std::array<Pair, 255> r{};
        for (int code = 1; code < 256; ++code) r[code - 1] = {table[code], uint8_t(code)};
        std::sort(r.begin(), r.end());
        return r;
    }();
    return reverse;
}

}  // namespace

char32_t cp437_to_unicode(uint8_t code) {
    return table[code];
}

std::optional<uint8_t> cp437_from_unicode(char32_t ch) {
    const auto& r = reverse_table();
    auto it = std::lower_bound(r.begin(), r.end(), Pair{ch, 0});
    if (it == r.end() || it->first != ch) return std::nullopt;
    return it->second;
}

char cp437_to_ascii(uint8_t code) {
    if (code >= 32 && code < 127) return static_cast<char>(code);
    char32_t u = table[code];
    switch (u) {
        case U'\u2550':
        case U'\u2500':
        case U'\u2580':
        case U'\u2584':
            return '-';
        case U'\u2551':
        case U'\u2502':
            return '|';
        case U'\u2591':
        case U'\u2592':
        case U'\u2593':
            return '#';
        case U'\u2588':
        case U'\u25A0':
            return '#';
        default:
            break;
    }
    if (u >= U'\u2500' && u <= U'\u257F') return '+';  // the other box corners and joints
    static const char latin[] = "CueaaaaceeeiiiAAEaAooouuyOUcLYPfaiounNao?++24!<>";
    if (code >= 128 && code < 128 + sizeof latin - 1) return latin[code - 128];
    return '?';
}

namespace {

struct Near {
    char32_t ch;
    const char* ascii;
};
// Sorted by character.
constexpr Near near_table[] = {
    {U'\u00A6', "|"},  {U'\u00A8', "\""}, {U'\u00A9', "(C)"}, {U'\u00AE', "(R)"},
    {U'\u00AF', "-"},  {U'\u00B4', "'"},  {U'\u00B8', ","},   {U'\u00C0', "A"},
    {U'\u00C1', "A"},  {U'\u00C2', "A"},  {U'\u00C3', "A"},   {U'\u00C8', "E"},
    {U'\u00CA', "E"},  {U'\u00CB', "E"},  {U'\u00CC', "I"},   {U'\u00CD', "I"},
    {U'\u00CE', "I"},  {U'\u00CF', "I"},  {U'\u00D0', "D"},   {U'\u00D2', "O"},
    {U'\u00D3', "O"},  {U'\u00D4', "O"},  {U'\u00D5', "O"},   {U'\u00D7', "x"},
    {U'\u00D8', "O"},  {U'\u00D9', "U"},  {U'\u00DA', "U"},   {U'\u00DB', "U"},
    {U'\u00DD', "Y"},  {U'\u00DE', "Th"}, {U'\u00E3', "a"},   {U'\u00F0', "d"},
    {U'\u00F5', "o"},  {U'\u00F8', "o"},  {U'\u00FD', "y"},   {U'\u00FE', "th"},
    {U'\u2010', "-"},  {U'\u2011', "-"},  {U'\u2012', "-"},   {U'\u2013', "-"},
    {U'\u2014', "-"},  {U'\u2015', "-"},  {U'\u2018', "'"},   {U'\u2019', "'"},
    {U'\u201A', "'"},  {U'\u201B', "'"},  {U'\u201C', "\""},  {U'\u201D', "\""},
    {U'\u201E', "\""}, {U'\u201F', "\""}, {U'\u2026', "..."}, {U'\u2032', "'"},
    {U'\u2033', "\""}, {U'\u2039', "<"},  {U'\u203A', ">"},   {U'\u2122', "TM"},
    {U'\u2212', "-"},
};

}  // namespace

std::string_view nearest_ascii(char32_t ch) {
    const auto it = std::lower_bound(std::begin(near_table), std::end(near_table), ch,
                                     [](const Near& n, char32_t c) { return n.ch < c; });
    if (it == std::end(near_table) || it->ch != ch) return {};
    return it->ascii;
}

}  // namespace novex
