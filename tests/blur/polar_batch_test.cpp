// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// The four- and eight-pixel to_polar give the scalar to_polar's bits in
// every lane.
#include "blur/polar_batch.h"
#include "blur/polar_batch_wide.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "blur/cpu_kernels.h"

namespace {

bool same_bits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool has_avx2() {
    return blur_kernels().eight_lanes;
}

// Pixels (x, y) .. (x + 7, y) eight at once against one at a time.
void expect_eight_match(const PolarFrame& f, int x, int y) {
    if (!has_avx2()) {
        return;
    }
    const PolarBatch8 b = to_polar_8(f, x, y);
    for (int lane = 0; lane < 8; ++lane) {
        const PolarPoint p = to_polar(f, static_cast<float>(x + lane), static_cast<float>(y));
        ASSERT_TRUE(same_bits(b.radius[lane], p.radius)) << x + lane << "," << y;
        ASSERT_TRUE(same_bits(b.angle[lane], p.angle)) << x + lane << "," << y;
    }
}

TEST(PolarBatch, EveryLaneMatchesToPolarBitForBit) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> centre(-300.0f, 2300.0f);
    std::uniform_real_distribution<float> ratio(1.0f, 5.0f);
    std::uniform_real_distribution<float> angle(-3.2f, 3.2f);
    std::uniform_int_distribution<int> pixel(-50, 2100);
    int checked = 0;
    for (int frame_index = 0; frame_index < 200; ++frame_index) {
        PolarFrame f;
        // Whole and half-pixel centres put lanes exactly on the axes and on the centre.
        const bool whole = frame_index % 3 == 0;
        set_ellipse(f, frame_index % 4 == 0 ? 1.0f : ratio(rng), frame_index % 5 == 0 ? 0.0f : angle(rng),
                    whole ? static_cast<float>(pixel(rng)) : centre(rng), whole ? static_cast<float>(pixel(rng)) : centre(rng));
        for (int n = 0; n < 500; ++n) {
            const int x = n < 20 ? static_cast<int>(f.center_x) - 2 + n % 4 : pixel(rng);
            const int y = n < 20 ? static_cast<int>(f.center_y) - 2 + n / 4 % 4 : pixel(rng);
            const PolarBatch b = to_polar_4(f, x, y);
            for (int lane = 0; lane < 4; ++lane) {
                const PolarPoint p = to_polar(f, static_cast<float>(x + lane), static_cast<float>(y));
                ASSERT_TRUE(same_bits(b.radius[lane], p.radius)) << x + lane << "," << y;
                ASSERT_TRUE(same_bits(b.angle[lane], p.angle)) << x + lane << "," << y;
                ++checked;
            }
            expect_eight_match(f, x, y);
        }
    }
    EXPECT_EQ(checked, 200 * 500 * 4);
}

TEST(PolarBatch, NonFiniteFramesFollowTheScalarPath) {
    PolarFrame f;
    set_ellipse(f, 1.0f, 0.0f, __builtin_nanf(""), 5.0f);
    const PolarBatch b = to_polar_4(f, 0, 0);
    for (int lane = 0; lane < 4; ++lane) {
        const PolarPoint p = to_polar(f, static_cast<float>(lane), 0.0f);
        EXPECT_TRUE(same_bits(b.angle[lane], p.angle));
        EXPECT_TRUE(same_bits(b.radius[lane], p.radius));
    }
    expect_eight_match(f, 0, 0);
    set_ellipse(f, 0.0f, 0.0f, 1.0f, 1.0f);  // a zero ratio makes v infinite
    const PolarBatch c = to_polar_4(f, 0, 3);
    for (int lane = 0; lane < 4; ++lane) {
        const PolarPoint p = to_polar(f, static_cast<float>(lane), 3.0f);
        EXPECT_TRUE(same_bits(c.angle[lane], p.angle));
        EXPECT_TRUE(same_bits(c.radius[lane], p.radius));
    }
    expect_eight_match(f, 0, 3);
}

}  // namespace
