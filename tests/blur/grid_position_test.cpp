// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// sample_grid_position gives, bit for bit, what the separate samplers give,
// in both border modes, for points inside, at and beyond the image's edges;
// and a length map given as one value gives what the stored map of that value
// gives.
#include "blur/grid_position.h"
#include "blur/grid_position_wide.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "blur/cpu_kernels.h"
#include <random>
#include <vector>

namespace {

bool same_bits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

template <typename Border>
void check_random_points(uint32_t seed) {
    constexpr int kWidth = 23, kHeight = 17;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<float> source(4 * kWidth * kHeight), length(kWidth * kHeight);
    for (size_t i = 0; i < length.size(); ++i) {
        for (int c = 0; c < 3; ++c) source[4 * i + c] = unit(rng);
        source[4 * i + 3] = unit(rng) < 0.3f ? 0.0f : unit(rng);
        length[i] = unit(rng) < 0.1f ? 0.0f : 2.0f * unit(rng);
    }
    const ImagePlanes planes{source.data(), length.data(), 0.0f, nullptr, kWidth, kHeight, false, 1.0f, 0.0f};
    constexpr float kUniform = 0.7f;  // 0.7 times a tap weight rounds
    const std::vector<float> uniform(length.size(), kUniform);
    const ImagePlanes unstored{source.data(), nullptr, kUniform, nullptr, kWidth, kHeight, false, 1.0f, 0.0f};
    std::uniform_real_distribution<float> across(-3.0f, 26.0f);
    for (int n = 0; n < 20000; ++n) {
        const float x = n % 7 == 0 ? std::floor(across(rng)) : across(rng);
        const float y = n % 5 == 0 ? std::floor(across(rng)) : across(rng);
        float got[4], got_length = 0.0f, got_size = 0.0f;
        uint8_t got_emit = 7;
        sample_grid_position<Border>(planes, x, y, got, &got_emit, &got_length, &got_size);
        Rgba want;
        const bool want_emit = Border::rgba(source.data(), kWidth, kHeight, 4 * kWidth, x, y, want);
        const float want_length = Border::scalar(ScalarPlane{length.data(), 0.0f}, kWidth, kHeight, x, y);
        ASSERT_EQ(got_emit, want_emit ? 1 : 0) << x << "," << y;
        ASSERT_TRUE(same_bits(got[0], want.r) && same_bits(got[1], want.g) && same_bits(got[2], want.b) &&
                    same_bits(got[3], want.a))
            << x << "," << y;
        ASSERT_TRUE(same_bits(got_length, want_length)) << x << "," << y;
        ASSERT_EQ(got_size, 1.0f);

        sample_grid_position<Border>(unstored, x, y, got, &got_emit, &got_length, &got_size);
        const float want_uniform = Border::scalar(ScalarPlane{uniform.data(), 0.0f}, kWidth, kHeight, x, y);
        ASSERT_TRUE(same_bits(got_length, want_uniform)) << x << "," << y;
    }
}

TEST(GridPosition, MatchesTheSeparateSamplersWithoutRepeatBorder) {
    for (uint32_t seed = 1; seed <= 5; ++seed) check_random_points<ClipBorder>(seed);
}

TEST(GridPosition, MatchesTheSeparateSamplersWithRepeatBorder) {
    for (uint32_t seed = 1; seed <= 5; ++seed) check_random_points<RepeatBorder>(seed);
}

}  // namespace

// Eight points at once give what one at a time gives, bit for bit: points
// inside, on and beyond the edges, NaN and infinite points, sources with
// NaN and negative opacities, with and without a size map and a stored
// length map.
TEST(GridPosition, EightAtOnceMatchOneAtATime) {
    if (!blur_kernels().eight_lanes) {
        GTEST_SKIP() << "the processor has no AVX2";
    }
    constexpr int kWidth = 29, kHeight = 13;
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<float> source(4 * kWidth * kHeight), length(kWidth * kHeight), size(kWidth * kHeight);
    for (size_t i = 0; i < length.size(); ++i) {
        for (int c = 0; c < 4; ++c) source[4 * i + c] = unit(rng);
        const float pick = unit(rng);
        if (pick < 0.2f) source[4 * i + 3] = 0.0f;
        if (pick > 0.97f) source[4 * i + 3] = -0.5f;
        if (pick > 0.99f) source[4 * i + 1] = std::nanf("");
        length[i] = 2.0f * unit(rng);
        size[i] = pick < 0.2f ? 0.0f : 300.0f * unit(rng);
    }
    const float specials[] = {std::nanf(""), INFINITY, -INFINITY, -1.0f, -0.5f, 28.0f, 28.5f, 12.0f, 1e9f};
    std::uniform_real_distribution<float> across(-4.0f, 33.0f);
    for (const bool repeat : {false, true}) {
        for (int variant = 0; variant < 3; ++variant) {
            ImagePlanes planes{source.data(), length.data(), 0.0f, nullptr, kWidth, kHeight, false, 1.0f, 0.0f};
            if (variant == 1) {
                planes.length_map = nullptr;
                planes.length_value = 0.7f;
            }
            if (variant == 2) {
                planes.size_map = size.data();
                planes.size_variation_on = true;
                planes.size_scale = 1.0f / 300.0f;
                planes.size_variation = 0.35f;
            }
            int served = 0;
            for (int batch = 0; batch < 3000; ++batch) {
                float x[8], y[8];
                // Mostly inside, so that batches without Repeat Border are served too.
                const bool inside = batch % 3 != 0;
                for (int lane = 0; lane < 8; ++lane) {
                    x[lane] = inside ? 0.5f + 27.0f * unit(rng) : across(rng);
                    y[lane] = inside ? 0.5f + 11.0f * unit(rng) : across(rng);
                    if (batch % 7 == 0 && lane == batch % 8) x[lane] = specials[batch % 9];
                    if (batch % 5 == 0 && lane == 3) y[lane] = std::floor(y[lane]);
                }
                float got[32], got_length[8], got_size[8];
                uint8_t got_emit[8];
                if (!sample_grid_positions_8(repeat, planes, x, y, got, got_emit, got_length, got_size)) {
                    ASSERT_FALSE(repeat);
                    continue;
                }
                ++served;
                for (int lane = 0; lane < 8; ++lane) {
                    float want[4], want_length = 0.0f, want_size = 0.0f;
                    uint8_t want_emit = 7;
                    if (repeat) {
                        sample_grid_position<RepeatBorder>(planes, x[lane], y[lane], want, &want_emit, &want_length,
                                                           &want_size);
                    } else {
                        sample_grid_position<ClipBorder>(planes, x[lane], y[lane], want, &want_emit, &want_length,
                                                         &want_size);
                    }
                    ASSERT_EQ(std::memcmp(want, got + 4 * lane, sizeof want), 0) << x[lane] << "," << y[lane];
                    ASSERT_EQ(want_emit, got_emit[lane]);
                    ASSERT_TRUE(same_bits(want_length, got_length[lane]));
                    ASSERT_TRUE(same_bits(want_size, got_size[lane]));
                }
            }
            EXPECT_GT(served, 1000);
        }
    }
}
