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

// The bytes of a look that part groups, bit k for byte k: the blanks and, in a block of lines
// (Ends), the CR and LF between them, which are also marked on their own.
struct Marks {
    uint64_t gaps = 0, line_ends = 0;
};

template <bool Ends>
[[gnu::always_inline]] inline Marks marks_in(Bytes v) {
    if constexpr (!Ends) return {marked_bytes(reinterpret_cast<Bytes>(v == ' ')), 0};
    const auto ends = reinterpret_cast<Bytes>(v == '\r') | reinterpret_cast<Bytes>(v == '\n');
    return {marked_bytes(reinterpret_cast<Bytes>(v == ' ') | ends), marked_bytes(ends)};
}

// Where `m`'s bits for the bytes of a look go in a text: shifted by `at`; those of a look at
// two words (or three bytes) side by side each put back in their place.
template <bool Ends, typename Place>
[[gnu::always_inline]] inline Marks placed(Marks m, Place place) {
    return {place(m.gaps), Ends ? place(m.line_ends) : 0};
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

// The marks of a text under sixteen bytes, read without a byte past it: its first and last
// words (or three of its bytes) side by side in one look, their bits then put back in place,
// the same bit twice where the words overlap.
template <bool Ends>
[[gnu::always_inline]] inline Marks short_marks(const char* p, size_t n) {
    if (n >= 8) {
        uint64_t head, tail;
        std::memcpy(&head, p, 8);
        std::memcpy(&tail, p + n - 8, 8);
        return placed<Ends>(marks_in<Ends>(reinterpret_cast<Bytes>(Halves{head, tail})),
                            [n](uint64_t m) { return (m & 0xFF) | (m >> 8) << (n - 8); });
    }
    Bytes v{};
    if (n >= 4) {
        std::memcpy(&v, p, 4);
        std::memcpy(reinterpret_cast<char*>(&v) + 4, p + n - 4, 4);
        return placed<Ends>(marks_in<Ends>(v),
                            [n](uint64_t m) { return (m & 0xF) | ((m >> 4) & 0xF) << (n - 4); });
    }
    v[0] = static_cast<uint8_t>(p[0]);
    v[1] = static_cast<uint8_t>(p[n / 2]);
    v[2] = static_cast<uint8_t>(p[n - 1]);
    return placed<Ends>(marks_in<Ends>(v), [n](uint64_t m) {
        return (m & 1) | ((m >> 1) & 1) << (n / 2) | ((m >> 2) & 1) << (n - 1);
    });
}

// The marks of sixteen bytes to 64, sixteen at a look, the last look ending at the end.
template <bool Ends>
[[gnu::always_inline]] inline Marks long_marks(const char* p, size_t n) {
    Marks all;
    const auto look = [&](size_t at) {
        Bytes v;
        std::memcpy(&v, p + at, sizeof v);
        const Marks m = marks_in<Ends>(v);
        all.gaps |= m.gaps << at;
        if constexpr (Ends) all.line_ends |= m.line_ends << at;
    };
    for (size_t at = 0; at + 16 < n; at += 16) look(at);
    look(n - 16);
    return all;
}

// What the groups are counted in: the groups, whether one of them is ARL, and the line ends.
struct Found {
    LineGroups groups;
    size_t line_ends = 0;
};

// The groups of the piece of `text` of up to 64 bytes at `at` that start from its byte `from` on
// (those before are another piece's), and whether one of its groups is ARL: each found from the
// bits of the piece's bytes that are not gaps. A group of three in the piece may be cut by the
// piece's ends; only one that is so in the text is taken.
template <bool Ends, bool Wide>
[[gnu::always_inline]] inline void add_piece(Found& found, std::string_view text, size_t at,
                                             size_t size, size_t from, Marks marks) {
    const uint64_t kept = ~uint64_t{0} >> (64 - size), fresh = ~uint64_t{0} << from;
    const uint64_t letters = ~marks.gaps & kept;
    // A group starts at a letter after a gap or the start, ends at one before a gap or the end.
    const uint64_t starts = letters & ~(letters << 1);
    found.groups.groups += bit_count<Wide>(starts & fresh);
    if constexpr (Ends) found.line_ends += bit_count<Wide>(marks.line_ends & fresh);
    const auto gap = [&](size_t k) {
        const char c = text[k];
        return c == ' ' || (Ends && (c == '\r' || c == '\n'));
    };
    const uint64_t ends = letters & ~(letters >> 1);
    for (uint64_t threes = starts & (ends >> 2); threes; threes &= threes - 1) {
        const size_t k = at + static_cast<size_t>(std::countr_zero(threes));
        // In a piece that is the whole text the piece's ends are the text's.
        const bool whole = size == text.size();
        if (text.substr(k, 3) == "ARL" &&
            (whole || ((k == 0 || gap(k - 1)) && (k + 3 == text.size() || gap(k + 3)))))
            found.groups.arl_group = true;
    }
}

// A group starts at each byte that is not a gap after one that is (or after the start). A text
// longer than 64 bytes goes in pieces of 64 that overlap by three bytes, so that each group start
// has the byte before it in its piece, and each group of three has it whole with a byte either
// side (or the text's end).
template <bool Ends, bool Wide>
[[gnu::always_inline]] inline Found look_at(std::string_view text) {
    const char* p = text.data();
    const size_t n = text.size();
    Found found;
    if (n == 0) return found;
    if (n < 16) {
        add_piece<Ends, Wide>(found, text, 0, n, 0, short_marks<Ends>(p, n));
        return found;
    }
    if (n <= 64) {
        add_piece<Ends, Wide>(found, text, 0, n, 0, long_marks<Ends>(p, n));
        return found;
    }
    size_t read = 0;  // the bytes whose group starts are counted
    for (size_t at = 0;; at = read - 3) {
        if (at + 64 >= n) at = n - 64;
        add_piece<Ends, Wide>(found, text, at, 64, read - at, long_marks<Ends>(p + at, 64));
        read = at + 64;
        if (read == n) return found;
    }
}

// Whether each line after the first starts just after the one before it and a CR LF, as the
// lines of a record read from a log do: then they are one block to look at.
bool one_block(std::span<const std::string_view> lines) {
    for (size_t k = 1; k < lines.size(); ++k) {
        const std::string_view before = lines[k - 1];
        const char* const end = before.data() + before.size();
        if (lines[k].data() != end + 2 || end[0] != '\r' || end[1] != '\n') return false;
    }
    return true;
}

template <bool Wide>
[[gnu::always_inline]] inline LineGroups look_at_lines(std::span<const std::string_view> lines) {
    if (lines.size() > 1 && one_block(lines)) {
        const char* const start = lines.front().data();
        const std::string_view back = lines.back();
        const Found found =
            look_at<true, Wide>({start, static_cast<size_t>(back.data() + back.size() - start)});
        // A CR or LF within a line would part a group there: such lines go one by one.
        if (found.line_ends == 2 * (lines.size() - 1)) return found.groups;
    }
    LineGroups found;
    for (std::string_view line : lines) {
        const LineGroups g = look_at<false, Wide>(line).groups;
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

LineGroups count_groups_and_arl(std::string_view text) {
    return look_at<false, false>(text).groups;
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
