// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include <gtest/gtest.h>

#include <limits>

#include "blur/polar_frame.h"
#include "blur/rotation_blur.h"
#include "blur/zoom_blur.h"

namespace {

float step_of_quality(float quality) {
    PolarFrame f;
    set_step(f, 1.0f / quality);
    return f.step_degrees;
}

// 0.2 / step is just below 1 at Quality 5, so every count is one less than its value.
TEST(RotationCount, QualityFiveGivesValueMinusOne) {
    const float step = step_of_quality(5.0f);
    EXPECT_EQ(rotation_count(0, step, ROTATION_SMEAR_CAPACITY), 0);
    for (int value = 1; value <= 2000; ++value) {
        ASSERT_EQ(rotation_count(value, step, ROTATION_SMEAR_CAPACITY), value - 1) << value;
    }
}

TEST(RotationCount, QualityFiftyAndOne) {
    const float fifty = step_of_quality(50.0f);
    const float one = step_of_quality(1.0f);
    for (int value = 0; value <= 2000; ++value) {
        ASSERT_EQ(rotation_count(value, fifty, ROTATION_SMEAR_CAPACITY), 10 * value) << value;
        ASSERT_EQ(rotation_count(value, one, ROTATION_SMEAR_CAPACITY), value / 5) << value;
    }
    EXPECT_EQ(rotation_count(100, fifty, ROTATION_FADE_CAPACITY), 1000);
}

TEST(RotationCount, OutOfRangeValuesAreClampedToTheTable) {
    const float step = step_of_quality(5.0f);
    EXPECT_EQ(rotation_count(-1, step, ROTATION_SMEAR_CAPACITY), 0);
    EXPECT_EQ(rotation_count(-2000000000, step, ROTATION_SMEAR_CAPACITY), 0);
    EXPECT_EQ(rotation_count(2001, step_of_quality(50.0f), ROTATION_SMEAR_CAPACITY), 20000);
    EXPECT_EQ(rotation_count(2000000000, step, ROTATION_FADE_CAPACITY), 1000);
    EXPECT_EQ(rotation_count(10, std::numeric_limits<float>::infinity(), ROTATION_SMEAR_CAPACITY), 0);
}

TEST(ZoomCount, ScaledByTheDownsampleFactor) {
    struct Case {
        int value;
        float downsample;
        int capacity;
        int count;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Case c : {Case{100, 1.0f, 2000, 100}, Case{100, 0.5f, 2000, 50}, Case{1, 0.5f, 2000, 0},
                         Case{2000, 1.0f, 2000, 2000}, Case{100, 1.0f, 100, 100}, Case{3, 0.25f, 100, 0},
                         Case{7, 0.5f, 100, 3}, Case{2000, 2.0f, 2000, 2000}, Case{1, 1e9f, 100, 100},
                         Case{-5, 1.0f, 2000, 0}, Case{5, -1.0f, 2000, 0}, Case{5, nan, 2000, 0},
                         Case{5, 0.0f, 2000, 0}}) {
        EXPECT_EQ(zoom_count(c.value, c.downsample, c.capacity), c.count)
            << c.value << " × " << c.downsample;
    }
}

}  // namespace
