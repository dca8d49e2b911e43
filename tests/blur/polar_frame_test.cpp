// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "blur/polar_frame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

PolarFrame frame_at(float center_x, float center_y, float ratio = 1.0f, float angle = 0.0f) {
    PolarFrame f;
    set_ellipse(f, ratio, angle, center_x, center_y);
    return f;
}

TEST(PolarFrameStep, NonPositiveOrNaNStepFallsBackToTheDefault) {
    for (float quality_step : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        PolarFrame f;
        set_step(f, quality_step);
        EXPECT_EQ(f.step_degrees, 0.2f);
        EXPECT_EQ(f.step_radians, 0.0034906585f);
        EXPECT_EQ(angle_count(f), 1800);
    }
}

TEST(PolarFrameStep, AngleCountPerQuality) {
    struct Case {
        float quality;
        int64_t angles;
    };
    // 15 and 30 lose one angle to the single-precision division.
    for (const Case c : {Case{1, 360}, Case{5, 1800}, Case{15, 5399}, Case{30, 10799}, Case{50, 18000}}) {
        PolarFrame f;
        set_step(f, 1.0f / c.quality);
        EXPECT_EQ(angle_count(f), c.angles) << "quality " << c.quality;
    }
    for (int q = 1; q <= 50; ++q) {
        if (q == 15 || q == 30) continue;
        PolarFrame f;
        set_step(f, 1.0f / static_cast<float>(q));
        EXPECT_EQ(angle_count(f), 360 * q) << "quality " << q;
    }
}

TEST(PolarFrameStep, AngleCountSaturatesForUnaddressableSteps) {
    PolarFrame f;
    set_step(f, 1e-30f);
    EXPECT_EQ(angle_count(f), ANGLE_COUNT_UNADDRESSABLE);
    set_step(f, 720.0f);
    EXPECT_EQ(angle_count(f), 0);
    set_step(f, std::numeric_limits<float>::infinity());
    EXPECT_EQ(angle_count(f), 0);
}

TEST(PolarFrameRadius, CenterLeftOfTheImage) {
    PolarFrame f = frame_at(-100.0f, 50.0f, 2.0f);
    ASSERT_TRUE(radius_range(f, 200, 100));
    EXPECT_EQ(f.radius_min, 48);
    EXPECT_EQ(f.radius_max, 306);
    EXPECT_EQ(radius_count(f), 259);
}

TEST(PolarFrameRadius, CenterInsideStartsAtZero) {
    PolarFrame f = frame_at(50.0f, 40.0f);
    ASSERT_TRUE(radius_range(f, 100, 80));
    EXPECT_EQ(f.radius_min, 0);
    EXPECT_EQ(f.radius_max, 66);  // ⌊√(50² + 40²)⌋ + 2
}

// Every pixel's radial index lies in [0, R − 2], so the clamp of the read-back
// never changes an in-range result.
TEST(PolarFrameRadius, EveryPixelFallsInsideTheGrid) {
    struct Case {
        float cx, cy, ratio, angle;
    };
    const int width = 64;
    const int height = 40;
    for (const Case c : {Case{32, 20, 1, 0}, Case{0, 0, 5, 0.3f}, Case{64, 40, 2.5f, 1.2f},
                         Case{-150, 20, 3, -0.7f}, Case{500, -400, 1.5f, 2.0f}, Case{10.25f, 39.75f, 5, 3.1f}}) {
        PolarFrame f = frame_at(c.cx, c.cy, c.ratio, c.angle);
        ASSERT_TRUE(radius_range(f, width, height));
        const int64_t radii = radius_count(f);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const float index = to_polar(f, static_cast<float>(x), static_cast<float>(y)).radius -
                                    static_cast<float>(f.radius_min);
                ASSERT_GE(index, 0.0f) << x << "," << y;
                ASSERT_LE(std::floor(index), static_cast<float>(radii - 2)) << x << "," << y;
            }
        }
    }
}

TEST(PolarFrameRadius, WrongValuesStaySafe) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float cx, cy, ratio;
        bool fits;
    };
    for (const Case c : {Case{nan, 10, 1, true}, Case{10, nan, 1, true}, Case{10, 10, 0, true},
                         Case{-50, 10, 0.25f, true}, Case{-50, 10, -2, true}, Case{-50, 10, nan, true},
                         Case{inf, 10, 1, false}, Case{1e12f, 10, 1, false}, Case{-1e12f, -1e12f, 2, false}}) {
        PolarFrame f = frame_at(c.cx, c.cy, c.ratio);
        EXPECT_EQ(radius_range(f, 100, 80), c.fits) << c.cx << "," << c.cy << " ratio " << c.ratio;
        if (c.fits) {
            EXPECT_GE(f.radius_min, 0);
            EXPECT_GE(radius_count(f), 3);
        }
    }
}

TEST(PolarFrameMapping, AnglesAroundTheCenter) {
    const PolarFrame f = frame_at(10.0f, 10.0f);
    EXPECT_EQ(to_polar(f, 15.0f, 10.0f).angle, 0.0f);
    EXPECT_FLOAT_EQ(to_polar(f, 10.0f, 15.0f).angle, 1.5707964f);  // below: clockwise on screen
    EXPECT_FLOAT_EQ(to_polar(f, 5.0f, 10.0f).angle, 3.1415927f);
    EXPECT_FLOAT_EQ(to_polar(f, 10.0f, 5.0f).angle, 4.712389f);
    EXPECT_EQ(to_polar(f, 15.0f, 10.0f).radius, 5.0f);
}

TEST(PolarFrameMapping, JustAboveTheFirstAxisReducesToJustUnderOne) {
    PolarFrame f = frame_at(0.0f, 0.0f);
    set_step(f, 0.2f);
    const PolarPoint p = to_polar(f, 5.0f, -1e-7f);
    EXPECT_GT(p.angle, 6.28f);
    const float index = p.angle / f.step_radians;
    ASSERT_GE(index, 1800.0f);
    const float reduced = reduce_angular_index(index, 1800);
    EXPECT_GE(reduced, 0.0f);
    EXPECT_LT(reduced, 1.0f);
}

TEST(PolarFrameMapping, EllipseIsTallerThanWideAtAngleZero) {
    const PolarFrame f = frame_at(100.0f, 50.0f, 2.0f);
    const ImagePoint across = from_polar(f, 10.0f, 1.5707964f);
    EXPECT_NEAR(across.x, 100.0f, 1e-4f);
    EXPECT_NEAR(across.y, 70.0f, 1e-4f);
    const ImagePoint along = from_polar(f, 10.0f, 0.0f);
    EXPECT_EQ(along.x, 110.0f);
    EXPECT_EQ(along.y, 50.0f);
}

TEST(PolarFrameMapping, ToPolarInvertsFromPolar) {
    const PolarFrame f = frame_at(-20.0f, 35.5f, 2.5f, 0.6f);
    for (float angle : {0.1f, 1.0f, 2.5f, 4.0f, 6.1f}) {
        for (float radius : {1.0f, 17.0f, 240.0f}) {
            const ImagePoint q = from_polar(f, radius, angle);
            const PolarPoint p = to_polar(f, q.x, q.y);
            EXPECT_NEAR(p.radius, radius, radius * 1e-5f);
            EXPECT_NEAR(p.angle, angle, 1e-4f);
        }
    }
}

TEST(PolarFrameMapping, IndexGuards) {
    EXPECT_EQ(reduce_angular_index(10.5f, 1800), 10.5f);
    EXPECT_EQ(reduce_angular_index(1800.25f, 1800), 0.25f);
    EXPECT_EQ(reduce_angular_index(std::numeric_limits<float>::quiet_NaN(), 1800), 0.0f);
    EXPECT_EQ(reduce_angular_index(-3.0f, 1800), 0.0f);
    EXPECT_EQ(clamp_radial_index(7.5f, 20), 7.5f);
    EXPECT_EQ(clamp_radial_index(18.0f, 20), 18.0f);
    EXPECT_EQ(clamp_radial_index(18.5f, 20), 18.0f);
    EXPECT_EQ(clamp_radial_index(std::numeric_limits<float>::infinity(), 20), 18.0f);
    EXPECT_EQ(clamp_radial_index(std::numeric_limits<float>::quiet_NaN(), 20), 0.0f);
}

}  // namespace
