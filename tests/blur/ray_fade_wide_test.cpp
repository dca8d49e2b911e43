// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// The ray fade eight positions at a time gives fade_ray's bits: rays
// shorter than a block and not a multiple of one, reaches cut by both ends,
// shared and differing fade factors, transparent, negative and NaN
// opacities.
#include "blur/ray_fade_wide.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "blur/cpu_kernels.h"
#include "blur/falloff.h"

namespace {

std::vector<float> falloff_table(int count) {
    std::vector<float> t(static_cast<size_t>(count) + 1);
    build_falloff_with_guard(t.data(), count);
    return t;
}

TEST(RayFadeWide, MatchesFadeRayBitForBit) {
    if (!blur_kernels().eight_lanes) {
        GTEST_SKIP() << "the processor has no AVX2";
    }
    const struct {
        int length, down, up;
    } cases[] = {{5, 3, 3}, {8, 10, 10}, {9, 2, 30}, {40, 10, 10}, {203, 25, 7}, {300, 100, 100}, {1100, 1000, 3}};
    for (const auto& c : cases) {
        const std::vector<float> down = falloff_table(c.down), up = falloff_table(c.up);
        const RowFalloffs fade{down.data(), c.down, up.data(), c.up};
        for (uint32_t seed = 1; seed <= 4; ++seed) {
            SCOPED_TRACE(testing::Message() << "length " << c.length << " counts " << c.down << "/" << c.up
                                            << " seed " << seed);
            std::mt19937 rng(seed);
            std::uniform_real_distribution<float> unit(0.0f, 1.0f);
            std::vector<float> source(4 * static_cast<size_t>(c.length)), size(c.length, 1.0f);
            for (int k = 0; k < c.length; ++k) {
                for (int ch = 0; ch < 4; ++ch) source[4 * k + ch] = unit(rng);
                const float pick = unit(rng);
                if (pick < 0.05f) source[4 * k + 3] = 0.0f;
                if (pick > 0.98f) source[4 * k + 3] = seed == 3 ? std::nanf("") : -0.5f;
                if (seed == 2) size[k] = pick < 0.1f ? 0.0f : (pick < 0.6f ? 1.0f : 0.5f + unit(rng));
                if (seed == 4) size[k] = 0.75f;
            }
            std::vector<float> want_accum(4 * c.length, -1.0f), want_peak(c.length, -1.0f), want_alpha(c.length);
            std::vector<float> got_accum = want_accum, got_peak = want_peak, got_alpha = want_alpha;
            std::vector<float> scratch(c.length);
            fade_ray(source.data(), size.data(), c.length, fade, want_accum.data(), want_peak.data(),
                     want_alpha.data());
            fade_ray_wide(source.data(), size.data(), c.length, fade, scratch.data(), got_accum.data(),
                          got_peak.data(), got_alpha.data());
            ASSERT_EQ(std::memcmp(want_accum.data(), got_accum.data(), want_accum.size() * sizeof(float)), 0);
            ASSERT_EQ(std::memcmp(want_peak.data(), got_peak.data(), want_peak.size() * sizeof(float)), 0);
            ASSERT_EQ(std::memcmp(want_alpha.data(), got_alpha.data(), want_alpha.size() * sizeof(float)), 0);
        }
    }
}

}  // namespace
