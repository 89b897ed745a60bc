// Bytes compared 64 at a time, each answer one bit per byte: what lets a reader of lines find
// their ends and look at every byte without a loop over each. The processor's vector
// instructions do it where the build has them (SSE2 on x86-64); elsewhere the compiler's
// vector extensions and a multiplication that gathers the bits give the same answers. Where
// the processor has AVX2 (asked at run time), the wide forms read 32 bytes an instruction.
//
// Every function reads exactly the 64 bytes at `p`; bit k of the answer is byte k.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace novex {

namespace byte_bits_detail {

using Bytes = unsigned char __attribute__((vector_size(16)));

// The top bit of each of the eight bytes of `word` (as memory holds them), gathered into the
// low eight bits in the bytes' order.
inline uint64_t top_bits(uint64_t word) {
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    return ((word & 0x8080808080808080ull) * 0x0002040810204081ull) >> 56;
}

inline uint64_t gathered(const Bytes& yes, unsigned k) {
    uint64_t halves[2];
    std::memcpy(halves, &yes, sizeof halves);
    return (top_bits(halves[0]) | top_bits(halves[1]) << 8) << (16 * k);
}

}  // namespace byte_bits_detail

// The answers of the portable form, kept beside the fast one so that tests hold one to the
// other on any machine.
inline uint64_t bytes_below_portable(const char* p, unsigned char limit) {
    using namespace byte_bits_detail;
    uint64_t bits = 0;
    for (unsigned k = 0; k < 4; ++k) {
        Bytes v;
        std::memcpy(&v, p + 16 * k, sizeof v);
        const Bytes yes = reinterpret_cast<Bytes>(v < limit);
        bits |= gathered(yes, k);
    }
    return bits;
}

inline uint64_t bytes_equal_portable(const char* p, char c) {
    using namespace byte_bits_detail;
    uint64_t bits = 0;
    for (unsigned k = 0; k < 4; ++k) {
        Bytes v;
        std::memcpy(&v, p + 16 * k, sizeof v);
        const Bytes yes = reinterpret_cast<Bytes>(v == static_cast<unsigned char>(c));
        bits |= gathered(yes, k);
    }
    return bits;
}

// Bit k set where byte k of the sixteen in `yes` (each 0 or FF) is FF: for a look at fewer than
// 64 bytes, which the functions above and below cannot take.
inline uint32_t marked_bytes_portable(byte_bits_detail::Bytes yes) {
    return static_cast<uint32_t>(byte_bits_detail::gathered(yes, 0));
}

#if defined(__SSE2__)

inline uint32_t marked_bytes(byte_bits_detail::Bytes yes) {
    __m128i v;
    std::memcpy(&v, &yes, sizeof v);
    return static_cast<uint32_t>(_mm_movemask_epi8(v));
}

// The bytes whose code is below `limit` (from 1 up).
inline uint64_t bytes_below(const char* p, unsigned char limit) {
    const __m128i top = _mm_set1_epi8(static_cast<char>(limit - 1));
    const __m128i zero = _mm_setzero_si128();
    // v <= top exactly where v - top, held at 0, is 0.
    const auto bits16 = [&](const char* at) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        return static_cast<uint32_t>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_subs_epu8(v, top), zero)));
    };
    const uint64_t low = bits16(p) | bits16(p + 16) << 16;
    const uint64_t high = bits16(p + 32) | bits16(p + 48) << 16;
    return low | high << 32;
}

// The bytes equal to `c`.
inline uint64_t bytes_equal(const char* p, char c) {
    const __m128i wanted = _mm_set1_epi8(c);
    const auto bits16 = [&](const char* at) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, wanted)));
    };
    const uint64_t low = bits16(p) | bits16(p + 16) << 16;
    const uint64_t high = bits16(p + 32) | bits16(p + 48) << 16;
    return low | high << 32;
}

// A function whose code calls the wide forms is made for AVX2, and for the bit instructions
// that come with it (BMI1, BMI2), and may run only where wide_bytes_work() says so.
#define NOVEX_WIDE_BYTES __attribute__((target("avx2,bmi,bmi2")))

// Whether this processor runs the wide forms and the code made for them.
inline bool wide_bytes_work() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
           __builtin_cpu_supports("bmi2");
}

// The answers of bytes_below and bytes_equal, 32 bytes an instruction.
[[gnu::always_inline]] NOVEX_WIDE_BYTES inline uint64_t wide_bytes_below(const char* p,
                                                                         unsigned char limit) {
    const __m256i top = _mm256_set1_epi8(static_cast<char>(limit - 1));
    // v <= top exactly where the smaller of the two is v.
    const auto bits32 = [&](const char* at) NOVEX_WIDE_BYTES {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
        return static_cast<uint32_t>(
            _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_min_epu8(v, top), v)));
    };
    return bits32(p) | uint64_t{bits32(p + 32)} << 32;
}

[[gnu::always_inline]] NOVEX_WIDE_BYTES inline uint64_t wide_bytes_equal(const char* p, char c) {
    const __m256i wanted = _mm256_set1_epi8(c);
    const auto bits32 = [&](const char* at) NOVEX_WIDE_BYTES {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
        return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, wanted)));
    };
    return bits32(p) | uint64_t{bits32(p + 32)} << 32;
}

#else

inline uint32_t marked_bytes(byte_bits_detail::Bytes yes) {
    return marked_bytes_portable(yes);
}
inline uint64_t bytes_below(const char* p, unsigned char limit) {
    return bytes_below_portable(p, limit);
}
inline uint64_t bytes_equal(const char* p, char c) {
    return bytes_equal_portable(p, c);
}

// No wide forms here: they are the others, and never asked for.
#define NOVEX_WIDE_BYTES
inline bool wide_bytes_work() {
    return false;
}
inline uint64_t wide_bytes_below(const char* p, unsigned char limit) {
    return bytes_below(p, limit);
}
inline uint64_t wide_bytes_equal(const char* p, char c) {
    return bytes_equal(p, c);
}

#endif

// The forms as a type, for code made once for each.
struct NarrowBytes {
    static uint64_t below(const char* p, unsigned char limit) { return bytes_below(p, limit); }
    static uint64_t equal(const char* p, char c) { return bytes_equal(p, c); }
};
// Inlined only into code made for AVX2 (such as a function with both NOVEX_WIDE_BYTES and
// __attribute__((flatten))); elsewhere each is a call.
struct WideBytes {
    NOVEX_WIDE_BYTES static uint64_t below(const char* p, unsigned char limit) {
        return wide_bytes_below(p, limit);
    }
    NOVEX_WIDE_BYTES static uint64_t equal(const char* p, char c) { return wide_bytes_equal(p, c); }
};

}  // namespace novex
