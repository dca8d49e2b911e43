// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// The platform-independent float functions against the correctly rounded
// double-precision library functions rounded to float, and their special values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "blur/portable_math.h"

namespace {

uint32_t bits(float v) {
    uint32_t b;
    std::memcpy(&b, &v, sizeof(b));
    return b;
}

// Distance in units in the last place between two finite floats of one sign.
int64_t ulps(float a, float b) { return std::llabs(static_cast<int64_t>(bits(a)) - static_cast<int64_t>(bits(b))); }

TEST(PortableMath, RoundsCorrectly) {
    // A fixed walk through the ranges the effect uses. (The float functions of
    // the C library are off by one unit in the last place in about 1 % of
    // these cases, which is why the effect does not use them.)
    int differ = 0, total = 0;
    uint32_t state = 12345;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 16777216.0f;
    };
    for (int i = 0; i < 200000; ++i, total += 4) {
        const float angle = (next() - 0.5f) * 1200.0f;
        const float y = (next() - 0.5f) * 8000.0f, x = (next() - 0.5f) * 8000.0f;
        const float e = -next() * 60.0f;
        const float pairs[4][2] = {
            {portable::cos(angle), static_cast<float>(std::cos(static_cast<double>(angle)))},
            {portable::sin(angle), static_cast<float>(std::sin(static_cast<double>(angle)))},
            {portable::atan2(y, x), static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)))},
            {portable::exp(e), static_cast<float>(std::exp(static_cast<double>(e)))}};
        for (const auto& p : pairs) {
            if (bits(p[0]) != bits(p[1])) {
                ++differ;
                EXPECT_LE(ulps(p[0], p[1]), 1) << p[0] << " vs " << p[1];
            }
        }
    }
    EXPECT_EQ(differ, 0) << "of " << total;
}

TEST(PortableMath, ExactAndSpecialValues) {
    EXPECT_EQ(portable::cos(0.0f), 1.0f);
    EXPECT_EQ(portable::sin(0.0f), 0.0f);
    EXPECT_EQ(portable::exp(0.0f), 1.0f);
    EXPECT_EQ(portable::atan2(0.0f, 1.0f), 0.0f);
    EXPECT_EQ(portable::atan2(0.0f, -1.0f), static_cast<float>(M_PI));
    EXPECT_EQ(portable::atan2(-0.0f, -1.0f), -static_cast<float>(M_PI));
    EXPECT_TRUE(std::signbit(portable::atan2(-0.0f, 1.0f)));
    EXPECT_EQ(portable::atan2(1.0f, 0.0f), static_cast<float>(M_PI / 2));
    EXPECT_EQ(portable::atan2(-1.0f, 0.0f), -static_cast<float>(M_PI / 2));
    EXPECT_EQ(portable::atan2(1.0f, 1.0f), static_cast<float>(M_PI / 4));
    EXPECT_EQ(portable::atan2(-1.0f, -1.0f), static_cast<float>(-3 * M_PI / 4));
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(portable::atan2(inf, -inf), static_cast<float>(3 * M_PI / 4));
    EXPECT_EQ(portable::atan2(2.0f, inf), 0.0f);
    EXPECT_TRUE(std::isnan(portable::atan2(nan, 1.0f)));
    EXPECT_TRUE(std::isnan(portable::cos(inf)));
    EXPECT_TRUE(std::isnan(portable::sin(nan)));
    EXPECT_EQ(portable::exp(-200.0f), 0.0f);
    EXPECT_EQ(portable::exp(100.0f), inf);
    EXPECT_EQ(portable::exp(-4.5f), static_cast<float>(std::exp(-4.5)));
    // Angles of the effect's own: 90 and 180 degrees in its radians.
    EXPECT_EQ(portable::cos(1.5707964f), static_cast<float>(std::cos(static_cast<double>(1.5707964f))));
    EXPECT_EQ(portable::sin(3.1415927f), static_cast<float>(std::sin(static_cast<double>(3.1415927f))));
}

}  // namespace
