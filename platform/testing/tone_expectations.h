// What tests expect of measured tones: each one's pitch and length within the tolerances of a
// rendering by ALSA's `file` plugin.
#pragma once

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "platform/testing/wav_tones.h"

namespace novex::testing {

constexpr double frequency_tolerance = 0.005;  // a fraction of the frequency
constexpr double length_tolerance = 0.02;      // ticks

// The tones heard, in order, are exactly `expected` (frequency in Hz, length in ticks).
inline void expect_tones(const std::vector<MeasuredTone>& measured,
                         const std::vector<std::pair<int, Ticks>>& expected) {
    ASSERT_EQ(measured.size(), expected.size()) << describe(measured);
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(measured[i].frequency, expected[i].first,
                    expected[i].first * frequency_tolerance)
            << "tone " << i << ":" << describe(measured);
        EXPECT_NEAR(measured[i].length, expected[i].second, length_tolerance)
            << "tone " << i << ":" << describe(measured);
    }
}

}  // namespace novex::testing
