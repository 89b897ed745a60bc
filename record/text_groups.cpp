// The group splitter's forms.
#include "record/text_groups.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/byte_bits.h"

namespace novex {

namespace {

using Bytes = unsigned char __attribute__((vector_size(16)));
using Halves = uint64_t __attribute__((vector_size(16)));

// The blanks of sixteen bytes: bit k for byte k.
[[gnu::always_inline]] inline uint64_t blanks_in(Bytes v) {
    return marked_bytes(reinterpret_cast<Bytes>(v == ' '));
}

// How many bits of `bits` are set: one instruction in code made for a processor that has it
// (Wide), else by arithmetic, as a count of bits would be a call.
template <bool Wide>
[[gnu::always_inline]] inline size_t bit_count(uint64_t bits) {
    if constexpr (Wide) return static_cast<size_t>(__builtin_popcountll(bits));
    bits -= (bits >> 1) & 0x5555555555555555;
    bits = (bits & 0x3333333333333333) + ((bits >> 2) & 0x3333333333333333);
    bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0F;
    return static_cast<size_t>((bits * 0x0101010101010101) >> 56);
}

// The blanks of a text under sixteen bytes, read without a byte past it: its first and last
// words (or three of its bytes) side by side in one look, their bits then put back in place,
// the same bit twice where the words overlap.
[[gnu::always_inline]] inline uint64_t short_blanks(const char* p, size_t n) {
    if (n >= 8) {
        uint64_t head, tail;
        std::memcpy(&head, p, 8);
        std::memcpy(&tail, p + n - 8, 8);
        const uint64_t m = blanks_in(reinterpret_cast<Bytes>(Halves{head, tail}));
        return (m & 0xFF) | (m >> 8) << (n - 8);
    }
    Bytes v{};
    if (n >= 4) {
        std::memcpy(&v, p, 4);
        std::memcpy(reinterpret_cast<char*>(&v) + 4, p + n - 4, 4);
        const uint64_t m = blanks_in(v);
        return (m & 0xF) | ((m >> 4) & 0xF) << (n - 4);
    }
    v[0] = static_cast<uint8_t>(p[0]);
    v[1] = static_cast<uint8_t>(p[n / 2]);
    v[2] = static_cast<uint8_t>(p[n - 1]);
    const uint64_t m = blanks_in(v);
    return (m & 1) | ((m >> 1) & 1) << (n / 2) | ((m >> 2) & 1) << (n - 1);
}

// The blanks of sixteen bytes to 64, sixteen at a look, the last look ending at the end.
[[gnu::always_inline]] inline uint64_t long_blanks(const char* p, size_t n) {
    uint64_t blanks = 0;
    for (size_t at = 0; at + 16 < n; at += 16) {
        Bytes v;
        std::memcpy(&v, p + at, sizeof v);
        blanks |= blanks_in(v) << at;
    }
    Bytes v;
    std::memcpy(&v, p + n - 16, sizeof v);
    return blanks | blanks_in(v) << (n - 16);
}

// The groups of the piece of `line` of up to 64 bytes at `at` that start from its byte `from` on
// (those before are another piece's), and whether one of its groups is ARL: each found from the
// bits of the piece's bytes that are not blanks. A group of three in the piece may be cut by the
// piece's ends; only one that is so in the line is taken.
template <bool Arl, bool Wide>
[[gnu::always_inline]] inline void add_piece(LineGroups& found, std::string_view line, size_t at,
                                             size_t size, size_t from, uint64_t blanks) {
    const uint64_t letters = ~blanks & (~uint64_t{0} >> (64 - size));
    // A group starts at a letter after a blank or the start, ends at one before a blank or the
    // end.
    const uint64_t starts = letters & ~(letters << 1);
    found.groups += bit_count<Wide>(starts & (~uint64_t{0} << from));
    if constexpr (Arl) {
        const uint64_t ends = letters & ~(letters >> 1);
        for (uint64_t threes = starts & (ends >> 2); threes; threes &= threes - 1) {
            const size_t k = at + static_cast<size_t>(std::countr_zero(threes));
            if (line.substr(k, 3) == "ARL" && (k == 0 || line[k - 1] == ' ') &&
                (k + 3 == line.size() || line[k + 3] == ' '))
                found.arl_group = true;
        }
    }
}

// A group starts at each byte that is not a blank after one that is (or after the start). A line
// longer than 64 bytes goes in pieces of 64 that overlap by three bytes, so that each group start
// has the byte before it in its piece, and each group of three has it whole with a byte either
// side (or the line's end).
template <bool Arl, bool Wide>
[[gnu::always_inline]] inline LineGroups look_at(std::string_view text) {
    const char* p = text.data();
    const size_t n = text.size();
    LineGroups found;
    if (n == 0) return found;
    if (n < 16) {
        add_piece<Arl, Wide>(found, text, 0, n, 0, short_blanks(p, n));
        return found;
    }
    if (n <= 64) {
        add_piece<Arl, Wide>(found, text, 0, n, 0, long_blanks(p, n));
        return found;
    }
    size_t read = 0;  // the bytes whose group starts are counted
    for (size_t at = 0;; at = read - 3) {
        if (at + 64 >= n) at = n - 64;
        add_piece<Arl, Wide>(found, text, at, 64, read - at, long_blanks(p + at, 64));
        read = at + 64;
        if (read == n) return found;
    }
}

template <bool Wide>
[[gnu::always_inline]] inline LineGroups look_at_lines(std::span<const std::string_view> lines) {
    LineGroups found;
    for (std::string_view line : lines) {
        const LineGroups g = look_at<true, Wide>(line);
        found.groups += g.groups;
        found.arl_group = found.arl_group || g.arl_group;
    }
    return found;
}

// Made for AVX2 where the processor has it: the count of bits is then one instruction.
__attribute__((noinline, flatten)) NOVEX_WIDE_BYTES LineGroups
look_at_lines_wide(std::span<const std::string_view> lines) {
    return look_at_lines<true>(lines);
}

__attribute__((noinline)) LineGroups look_at_lines_narrow(std::span<const std::string_view> lines) {
    return look_at_lines<false>(lines);
}

const bool looks_wide = wide_bytes_work();

}  // namespace

size_t count_groups(std::string_view text) {
    return look_at<false, false>(text).groups;
}

LineGroups count_groups_and_arl(std::string_view text) {
    return look_at<true, false>(text);
}

LineGroups count_groups_and_arl(std::span<const std::string_view> lines) {
    return looks_wide ? look_at_lines_wide(lines) : look_at_lines_narrow(lines);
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
