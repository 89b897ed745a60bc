// The bits of 64 bytes and of sixteen, from the vector instructions (the wide ones too where the
// processor has them) and from the portable form, against the bytes compared one by one.
#include "platform/byte_bits.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace novex {
namespace {

NOVEX_WIDE_BYTES uint64_t wide_below(const char* p, unsigned char limit) {
    return wide_bytes_below(p, limit);
}
NOVEX_WIDE_BYTES uint64_t wide_equal(const char* p, char c) {
    return wide_bytes_equal(p, c);
}

TEST(ByteBits, EachBitSaysWhatItsByteIs) {
    std::mt19937 random(7);
    // Every code at every place, and the codes either side of each limit.
    std::vector<std::array<char, 64>> blocks;
    for (int code = 0; code < 256; ++code) {
        std::array<char, 64> b{};
        for (size_t k = 0; k < b.size(); ++k) b[k] = static_cast<char>((code + k * 37) % 256);
        blocks.push_back(b);
    }
    for (int n = 0; n < 200; ++n) {
        std::array<char, 64> b{};
        for (char& c : b)
            c = static_cast<char>("\x00\x1f\x20\x21:;\x7f\x80\xff\r\nA"[random() % 12]);
        blocks.push_back(b);
    }
    const bool wide = wide_bytes_work();
    for (const auto& b : blocks) {
        for (unsigned limit : {1u, 31u, 32u, 33u, 128u, 255u}) {
            uint64_t below = 0;
            for (size_t k = 0; k < 64; ++k)
                below |= uint64_t{static_cast<unsigned char>(b[k]) < limit} << k;
            const auto l = static_cast<unsigned char>(limit);
            EXPECT_EQ(bytes_below(b.data(), l), below) << limit;
            EXPECT_EQ(bytes_below_portable(b.data(), l), below) << limit;
            if (wide) {
                EXPECT_EQ(wide_below(b.data(), l), below) << limit;
            }
        }
        for (char c : {'\0', ':', '\n', '\xff', '\x80'}) {
            uint64_t equal = 0;
            for (size_t k = 0; k < 64; ++k) equal |= uint64_t{b[k] == c} << k;
            EXPECT_EQ(bytes_equal(b.data(), c), equal) << int(c);
            EXPECT_EQ(bytes_equal_portable(b.data(), c), equal) << int(c);
            if (wide) {
                EXPECT_EQ(wide_equal(b.data(), c), equal) << int(c);
            }
            // Sixteen bytes compared alone, at each quarter.
            for (size_t q = 0; q < 4; ++q) {
                byte_bits_detail::Bytes v;
                std::memcpy(&v, b.data() + 16 * q, sizeof v);
                const auto yes =
                    reinterpret_cast<byte_bits_detail::Bytes>(v == static_cast<unsigned char>(c));
                EXPECT_EQ(marked_bytes(yes), (equal >> (16 * q)) & 0xFFFF) << int(c);
                EXPECT_EQ(marked_bytes_portable(yes), (equal >> (16 * q)) & 0xFFFF) << int(c);
            }
        }
    }
}

}  // namespace
}  // namespace novex
