// sample_grid_position gives, bit for bit, what the separate samplers give,
// in both border modes, for points inside, at and beyond the image's edges;
// and a length map given as one value gives what the stored map of that value
// gives.
#include "blur/grid_position.h"

#include <gtest/gtest.h>

#include <cstring>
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
