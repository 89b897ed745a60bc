// Words in text, letter case aside: the vector forms of the search and the plain one beside them.
#include "platform/caseless_word.h"

#include <bit>
#include <cstdint>

#include "platform/byte_bits.h"
#include "platform/text_encoding.h"

namespace novex {

namespace {

constexpr size_t block = 64;

CaselessWord::Probe probe(const std::string& word, size_t place) {
    if (place >= word.size()) place = 0;
    CaselessWord::Probe p;
    p.place = place;
    if (word.empty()) return p;
    const char c = word[place];
    const bool letter = c >= 'A' && c <= 'Z';
    p.fold = letter ? 0x20 : 0;
    p.byte = static_cast<char>(c | p.fold);
    return p;
}

// The places from `text` on where the word may start, looked for a block of 64 at a time from
// the first on; the last block ends where the last place does, over places already seen.
// `Candidates` gives bit k for place p + k where both probed bytes match.
template <typename Candidates>
bool in_blocks(const CaselessWord& word, std::string_view text, const Candidates& candidates) {
    const char* const s = text.data();
    const auto found = [&](size_t p) {
        for (uint64_t bits = candidates(s + p); bits != 0; bits &= bits - 1) {
            if (word.at(s + p + static_cast<size_t>(std::countr_zero(bits)))) return true;
        }
        return false;
    };
    const size_t last_block = text.size() - word.size() - (block - 1);
    for (size_t p = 0; p < last_block; p += block) {
        if (found(p)) return true;
    }
    return found(last_block);
}

// Whether the blocks can do it: the word fits, and the text has a block's places.
bool blocks_fit(const CaselessWord& word, std::string_view text) {
    return text.size() >= word.size() && text.size() - word.size() >= block - 1;
}

#if defined(__SSE2__)

bool narrow(const CaselessWord& word, std::string_view text) {
    const CaselessWord::Probe a = word.first(), b = word.second();
    const __m128i fold_a = _mm_set1_epi8(a.fold), byte_a = _mm_set1_epi8(a.byte);
    const __m128i fold_b = _mm_set1_epi8(b.fold), byte_b = _mm_set1_epi8(b.byte);
    const auto both = [&](const char* at) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + a.place));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + b.place));
        return _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(x, fold_a), byte_a),
                             _mm_cmpeq_epi8(_mm_or_si128(y, fold_b), byte_b));
    };
    return in_blocks(word, text, [&](const char* p) -> uint64_t {
        const __m128i m0 = both(p), m1 = both(p + 16), m2 = both(p + 32), m3 = both(p + 48);
        if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(m0, m1), _mm_or_si128(m2, m3))) == 0)
            return 0;
        const auto bits = [](__m128i m) {
            return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(m)));
        };
        return bits(m0) | bits(m1) << 16 | bits(m2) << 32 | bits(m3) << 48;
    });
}

// Made for AVX2 whole, so that the block's instructions are inlined into the loop.
__attribute__((noinline, flatten)) NOVEX_WIDE_BYTES bool wide(const CaselessWord& word,
                                                              std::string_view text) {
    const CaselessWord::Probe a = word.first(), b = word.second();
    const __m256i fold_a = _mm256_set1_epi8(a.fold), byte_a = _mm256_set1_epi8(a.byte);
    const __m256i fold_b = _mm256_set1_epi8(b.fold), byte_b = _mm256_set1_epi8(b.byte);
    const auto both = [&](const char* at) NOVEX_WIDE_BYTES {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + a.place));
        const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + b.place));
        return _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(x, fold_a), byte_a),
                                _mm256_cmpeq_epi8(_mm256_or_si256(y, fold_b), byte_b));
    };
    return in_blocks(word, text, [&](const char* p) NOVEX_WIDE_BYTES -> uint64_t {
        const __m256i low = both(p), high = both(p + 32);
        if (_mm256_testz_si256(_mm256_or_si256(low, high), _mm256_set1_epi8(-1))) return 0;
        return static_cast<uint32_t>(_mm256_movemask_epi8(low)) |
               uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(high))} << 32;
    });
}

#else

// No vector forms: each place in turn.
bool narrow(const CaselessWord& word, std::string_view text) {
    return word.in_plain(text);
}
bool wide(const CaselessWord& word, std::string_view text) {
    return word.in_plain(text);
}

#endif

const bool wide_works = wide_bytes_work();

}  // namespace

CaselessWord::CaselessWord(std::string_view word, size_t first, size_t second)
    : word_(ascii_upper(std::string(word))),
      first_(probe(word_, first)),
      second_(probe(word_, second)) {}

bool CaselessWord::at(const char* start) const {
    for (size_t k = 0; k < word_.size(); ++k) {
        if (ascii_upper(start[k]) != word_[k]) return false;
    }
    return true;
}

bool CaselessWord::in_plain(std::string_view text) const {
    if (text.size() < word_.size()) return false;
    for (size_t p = 0; p + word_.size() <= text.size(); ++p) {
        if (at(text.data() + p)) return true;
    }
    return false;
}

bool CaselessWord::in_narrow(std::string_view text) const {
    if (word_.empty()) return true;
    return blocks_fit(*this, text) ? narrow(*this, text) : in_plain(text);
}

bool CaselessWord::in_wide(std::string_view text) const {
    if (word_.empty()) return true;
    return blocks_fit(*this, text) ? wide(*this, text) : in_plain(text);
}

bool CaselessWord::in(std::string_view text) const {
    return wide_works ? in_wide(text) : in_narrow(text);
}

}  // namespace novex
