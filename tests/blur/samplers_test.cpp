// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "blur/cpu_kernels.h"
#include "blur/falloff.h"
#include "blur/grid_samplers.h"
#include "blur/grid_samplers_wide.h"
#include "blur/image_samplers.h"

namespace {

constexpr float kColourTolerance = 1e-6f;

// A 4 × 3 RGBA image with distinct colours; alpha varies, (3, 2) is transparent.
struct SmallImage {
    static constexpr int width = 4;
    static constexpr int height = 3;
    std::vector<float> rgba = std::vector<float>(width * height * 4);
    std::vector<float> scalar = std::vector<float>(width * height);

    SmallImage() {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                float* p = pixel(x, y);
                p[0] = 0.1f * static_cast<float>(x + 1);
                p[1] = 0.2f * static_cast<float>(y + 1);
                p[2] = 0.05f * static_cast<float>(x + y);
                p[3] = (x == 3 && y == 2) ? 0.0f : 0.5f + 0.125f * static_cast<float>(x);
                scalar[y * width + x] = static_cast<float>(10 * y + x);
            }
        }
    }
    float* pixel(int x, int y) { return rgba.data() + (y * width + x) * 4; }
};

struct Sample {
    Rgba value;
    bool emit;
};

Sample clip(const SmallImage& image, float x, float y) {
    Sample s{};
    s.emit = sample_rgba(image.rgba.data(), image.width, image.height, 4 * image.width, x, y, s.value);
    return s;
}

Sample repeat(const SmallImage& image, float x, float y) {
    Sample s{};
    s.emit = sample_rgba_repeat(image.rgba.data(), image.width, image.height, 4 * image.width, x, y, s.value);
    return s;
}

void expect_pixel(const Sample& s, SmallImage& image, int x, int y, bool emit) {
    const float* p = image.pixel(x, y);
    EXPECT_NEAR(s.value.r, p[0], kColourTolerance);
    EXPECT_NEAR(s.value.g, p[1], kColourTolerance);
    EXPECT_NEAR(s.value.b, p[2], kColourTolerance);
    EXPECT_EQ(s.value.a, p[3]);
    EXPECT_EQ(s.emit, emit);
}

void expect_transparent(const Sample& s) {
    EXPECT_EQ(s.value.r, 0.0f);
    EXPECT_EQ(s.value.g, 0.0f);
    EXPECT_EQ(s.value.b, 0.0f);
    EXPECT_EQ(s.value.a, 0.0f);
    EXPECT_FALSE(s.emit);
}

TEST(ImageSampler, HalfAPixelLeftTakesColumnZero) {
    SmallImage image;
    expect_pixel(clip(image, -0.5f, 1.0f), image, 0, 1, true);
    expect_pixel(repeat(image, -0.5f, 1.0f), image, 0, 1, true);
}

TEST(ImageSampler, HalfAPixelRightTakesTheLastColumn) {
    SmallImage image;
    expect_pixel(clip(image, 3.5f, 0.0f), image, 3, 0, true);
}

TEST(ImageSampler, OutsideReachIsTransparentWithoutRepeat) {
    SmallImage image;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Point {
        float x, y;
    };
    // x = −1 exactly: the taps inside the image all have weight 0.
    for (const Point p : {Point{-1.0f, 1.0f}, Point{4.0f, 1.0f}, Point{7.5f, 1.0f}, Point{1.0f, -1.5f},
                          Point{1.0f, 3.0f}, Point{-10.0f, -10.0f}, Point{nan, 1.0f}, Point{1.0f, inf},
                          Point{-1e30f, 2.0f}}) {
        SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
        expect_transparent(clip(image, p.x, p.y));
        EXPECT_EQ(sample_scalar(image.scalar.data(), image.width, image.height, p.x, p.y), 0.0f);
    }
}

TEST(ImageSampler, RepeatBorderContinuesTheCornerWithoutEmitting) {
    SmallImage image;
    expect_pixel(repeat(image, -10.0f, -10.0f), image, 0, 0, false);
    expect_pixel(repeat(image, 1e30f, -1e30f), image, 3, 0, false);
    expect_pixel(repeat(image, 2.0f, 100.0f), image, 2, 2, false);
}

TEST(ImageSampler, TransparentTapsGiveNothingInBothModes) {
    SmallImage image;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            image.pixel(x, y)[3] = 0.0f;
        }
    }
    expect_transparent(clip(image, 1.25f, 0.5f));
    expect_transparent(repeat(image, 1.25f, 0.5f));
    expect_transparent(repeat(image, -10.0f, -10.0f));
}

TEST(ImageSampler, InteriorIsTheAlphaWeightedMean) {
    SmallImage image;
    const Sample s = clip(image, 1.5f, 0.5f);
    float sa = 0.0f;
    float sr = 0.0f;
    for (const int x : {1, 2}) {
        for (const int y : {0, 1}) {
            sa += 0.25f * image.pixel(x, y)[3];
            sr += 0.25f * image.pixel(x, y)[3] * image.pixel(x, y)[0];
        }
    }
    EXPECT_NEAR(s.value.r, sr / sa, kColourTolerance);
    EXPECT_FLOAT_EQ(s.value.a, sa);
    EXPECT_TRUE(s.emit);
    const Sample r = repeat(image, 1.5f, 0.5f);
    EXPECT_EQ(r.value.a, s.value.a);
    EXPECT_EQ(r.value.r, s.value.r);
}

TEST(ImageSampler, ScalarSamplers) {
    SmallImage image;
    const float* plane = image.scalar.data();
    EXPECT_EQ(sample_scalar(plane, 4, 3, 1.5f, 0.5f), 6.5f);  // mean of 1, 2, 11, 12
    EXPECT_EQ(sample_scalar(plane, 4, 3, -0.5f, 1.0f), 10.0f);
    EXPECT_EQ(sample_scalar(plane, 4, 3, 3.5f, 2.0f), 23.0f);
    EXPECT_EQ(sample_scalar_repeat(plane, 4, 3, 1.5f, 0.5f), 6.5f);
    // At the last column both horizontal taps read that column.
    EXPECT_EQ(sample_scalar_repeat(plane, 4, 3, 3.5f, 1.0f), 13.0f);
    EXPECT_EQ(sample_scalar_repeat(plane, 4, 3, -10.0f, -10.0f), 0.0f);
    EXPECT_EQ(sample_scalar_repeat(plane, 4, 3, 50.0f, 50.0f), 23.0f);
}

// A grid of 3 × 4 RGBA positions where element e has colour (e, 2e, 3e)/100
// and alpha (e + 1)/16.
std::vector<float> numbered_grid() {
    std::vector<float> grid(12 * 4);
    for (int e = 0; e < 12; ++e) {
        const float v = static_cast<float>(e) / 100.0f;
        grid[4 * e + 0] = v;
        grid[4 * e + 1] = 2.0f * v;
        grid[4 * e + 2] = 3.0f * v;
        grid[4 * e + 3] = static_cast<float>(e + 1) / 16.0f;
    }
    return grid;
}

Rgba mean_of(const std::vector<float>& grid, std::initializer_list<int> elements) {
    float sa = 0.0f, sr = 0.0f, sg = 0.0f, sb = 0.0f;
    for (const int e : elements) {
        const float wa = 0.25f * grid[4 * e + 3];
        sa += wa;
        sr += wa * grid[4 * e];
        sg += wa * grid[4 * e + 1];
        sb += wa * grid[4 * e + 2];
    }
    return {sr / sa, sg / sa, sb / sa, sa};
}

void expect_rgba(const Rgba& got, const Rgba& want) {
    EXPECT_EQ(got.r, want.r);
    EXPECT_EQ(got.g, want.g);
    EXPECT_EQ(got.b, want.b);
    EXPECT_EQ(got.a, want.a);
}

TEST(GridSampler, RayGridWrapsFromTheLastRowToTheFirst) {
    const std::vector<float> grid = numbered_grid();  // 3 angles × 4 radii
    // Row 2 (elements 8..11) is followed by row 0 (elements 0..3).
    expect_rgba(sample_ray_grid(grid.data(), 3, 16, 1.5f, 2.5f), mean_of(grid, {9, 10, 1, 2}));
    expect_rgba(sample_ray_grid(grid.data(), 3, 16, 0.5f, 0.5f), mean_of(grid, {0, 1, 4, 5}));
}

TEST(GridSampler, RingGridWrapsFromTheLastColumnToTheFirst) {
    const std::vector<float> grid = numbered_grid();  // 4 radii × 3 angles
    // Column 2 is followed by column 0 on rows 1 and 2.
    expect_rgba(sample_ring_grid(grid.data(), 3, 12, 2.5f, 1.5f), mean_of(grid, {5, 3, 8, 6}));
}

TEST(GridSampler, TransparentTapsGiveNothing) {
    std::vector<float> grid = numbered_grid();
    for (int e = 0; e < 12; ++e) grid[4 * e + 3] = 0.0f;
    expect_rgba(sample_ray_grid(grid.data(), 3, 16, 1.5f, 2.5f), Rgba{0, 0, 0, 0});
    expect_rgba(sample_ring_grid(grid.data(), 3, 12, 2.5f, 1.5f), Rgba{0, 0, 0, 0});
}

// Eight points at once give the one-point samplers' bits: points across
// the whole grid, on its wrap, on whole indices, with transparent, negative
// and NaN taps.
TEST(GridSampler, EightAtOnceMatchOnePointAtATime) {
    if (!blur_kernels().eight_lanes) {
        GTEST_SKIP() << "the processor has no AVX2";
    }
    constexpr int kAngles = 37, kRadii = 11;
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<float> grid(4 * kAngles * kRadii);
    for (size_t i = 0; i < grid.size(); ++i) {
        grid[i] = unit(rng);
        if (i % 4 == 3 && grid[i] < 0.2f) grid[i] = 0.0f;
        if (i % 97 == 3) grid[i] = -0.25f;
        if (i % 131 == 1) grid[i] = std::nanf("");
    }
    for (const bool rings : {false, true}) {
        // Rays: kAngles rows of kRadii; rings: kRadii rows of kAngles.
        const std::ptrdiff_t stride = 4 * (rings ? kAngles : kRadii);
        for (int batch = 0; batch < 2000; ++batch) {
            float angular[8], radial[8];
            for (int lane = 0; lane < 8; ++lane) {
                angular[lane] = std::min(unit(rng) * kAngles, std::nextafter(float{kAngles}, 0.0f));
                radial[lane] = unit(rng) * (kRadii - 2);
                if ((batch + lane) % 5 == 0) angular[lane] = std::floor(angular[lane]);
                if ((batch + lane) % 7 == 0) radial[lane] = std::floor(radial[lane]);
                if ((batch + lane) % 11 == 0) angular[lane] = kAngles - 0.25f;
            }
            float got[32];
            if (rings) {
                sample_ring_grid_8(grid.data(), kAngles, stride, angular, radial, got);
            } else {
                sample_ray_grid_8(grid.data(), kAngles, stride, radial, angular, got);
            }
            for (int lane = 0; lane < 8; ++lane) {
                const Rgba want = rings ? sample_ring_grid(grid.data(), kAngles, stride, angular[lane], radial[lane])
                                        : sample_ray_grid(grid.data(), kAngles, stride, radial[lane], angular[lane]);
                ASSERT_EQ(std::memcmp(&want, got + 4 * lane, sizeof want), 0)
                    << (rings ? "ring " : "ray ") << angular[lane] << "," << radial[lane];
            }
        }
    }
}

TEST(Falloff, TablesOfTwoThreeAndAHundred) {
    float two[2];
    build_falloff(two, 2);
    EXPECT_EQ(two[0], 1.0f);
    EXPECT_NEAR(two[1], 0.3247f, 1e-4f);
    float three[3];
    build_falloff(three, 3);
    EXPECT_EQ(three[0], 1.0f);
    EXPECT_NEAR(three[1], 0.6065f, 1e-4f);
    EXPECT_NEAR(three[2], 0.1353f, 1e-4f);
    std::vector<float> hundred(101, -1.0f);
    build_falloff_with_guard(hundred.data(), 100);
    EXPECT_EQ(hundred[0], 1.0f);
    EXPECT_NEAR(hundred[99], 0.01215f, 1e-5f);
    EXPECT_EQ(hundred[100], 0.0f);
    for (int i = 1; i < 100; ++i) {
        ASSERT_LT(hundred[i], hundred[i - 1]);
    }
}

TEST(Falloff, NoEntriesForCountsOfZeroOrBelow) {
    float table[2] = {-1.0f, -1.0f};
    build_falloff(table, 0);
    build_falloff(table, -5);
    EXPECT_EQ(table[0], -1.0f);
    build_falloff_with_guard(table, -5);
    EXPECT_EQ(table[0], 0.0f);
    EXPECT_EQ(table[1], -1.0f);
}

}  // namespace
