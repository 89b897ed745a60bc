// The group splitter's forms.
#include "record/text_groups.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace novex {

namespace {

// The top bit of each byte of `word` that is not a blank.
uint64_t not_blank(uint64_t word) {
    // Each byte's place in the word as in memory, the first lowest, on every processor.
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    constexpr uint64_t blanks = 0x2020202020202020, low7 = 0x7F7F7F7F7F7F7F7F;
    const uint64_t x = word ^ blanks;  // a blank becomes 0
    return (((x & low7) + low7) | x) & ~low7;
}

// How many bytes of `marks` have their top bit set (no other bit is): the bytes summed by one
// multiplication, as a count of bits would be a call on processors without an instruction for it.
size_t marked(uint64_t marks) {
    return static_cast<size_t>(((marks >> 7) * 0x0101010101010101) >> 56);
}

}  // namespace

size_t count_groups(std::string_view text) {
    // A group starts at each byte that is not a blank after one that is (or after the start).
    const char* p = text.data();
    size_t n = text.size(), count = 0;
    uint64_t before = 0;  // the top bit of the byte before, moved to bit 7: not a blank
    if (n >= 8) {
        uint64_t word;
        for (; n >= 8; p += 8, n -= 8) {
            std::memcpy(&word, p, 8);
            const uint64_t marks = not_blank(word);
            count += marked(marks & ~((marks << 8) | before));
            before = marks >> 56;
        }
        if (n == 0) return count;
        // The last bytes from a word that ends at the end, those already counted shifted out.
        std::memcpy(&word, p + n - 8, 8);
        const uint64_t marks = not_blank(word) >> (8 * (8 - n));
        return count + marked(marks & ~((marks << 8) | before));
    }
    bool blank_before = true;
    for (; n > 0; ++p, --n) {
        count += blank_before && *p != ' ';
        blank_before = *p == ' ';
    }
    return count;
}

std::vector<std::string_view> text_groups(std::span<const Text> lines) {
    std::vector<std::string_view> groups;
    for (const Text& line : lines) {
        for_each_group(line, [&](std::string_view group) { groups.push_back(group); });
    }
    return groups;
}

void append_groups(std::string& line, std::string_view text) {
    for_each_group(text, [&](std::string_view group) {
        if (!line.empty()) line += ' ';
        line += group;
    });
}

std::string joined_groups(std::string_view text) {
    std::string out;
    append_groups(out, text);
    return out;
}

}  // namespace novex
