// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "blur/row_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "blur/falloff.h"
#include "blur/ray_smear_by_targets.h"
#include "blur/ring_fade_wide.h"
#include "blur/ring_smear_by_targets.h"
#include "reference_kernels.h"

namespace {

struct RandomRow {
    std::vector<float> source;  // RGBA
    std::vector<float> size;
    std::vector<float> length_factor;
    std::vector<uint8_t> emit;
};

// Opacities with transparent stretches, fade factors and length factors with
// zeros among them, and a few positions that do not emit.
RandomRow random_row(int length, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    RandomRow row;
    row.source.resize(4 * length);
    row.size.resize(length);
    row.length_factor.resize(length);
    row.emit.resize(length);
    for (int k = 0; k < length; ++k) {
        for (int c = 0; c < 3; ++c) row.source[4 * k + c] = unit(rng);
        row.source[4 * k + 3] = unit(rng) < 0.25f ? 0.0f : unit(rng);
        const float s = unit(rng);
        row.size[k] = s < 0.1f ? 0.0f : (s < 0.15f ? 1.0f : 0.05f + 0.95f * unit(rng));
        const float h = unit(rng);
        row.length_factor[k] = h < 0.1f ? 0.0f : 0.05f + 2.45f * unit(rng);
        row.emit[k] = unit(rng) < 0.85f ? 1 : 0;
    }
    return row;
}

ReferenceTables tables(int down_count, int up_count) {
    ReferenceTables t;
    t.down.resize(down_count + 1);
    t.up.resize(up_count + 1);
    build_falloff_with_guard(t.down.data(), down_count);
    build_falloff_with_guard(t.up.data(), up_count);
    t.down_count = down_count;
    t.up_count = up_count;
    return t;
}

RowFalloffs falloffs(const ReferenceTables& t) {
    return {t.down.data(), t.down_count, t.up.data(), t.up_count};
}

bool same_bits(const std::vector<float>& expected, const std::vector<float>& actual) {
    return expected.size() == actual.size() &&
           std::memcmp(expected.data(), actual.data(), expected.size() * sizeof(float)) == 0;
}

struct EngineRow {
    std::vector<float> accum;
    std::vector<float> peak;
    std::vector<float> alpha;
    explicit EngineRow(int length)
        : accum(4 * length, -7.0f), peak(length, -7.0f), alpha(length, -7.0f) {}
};

void engine_fade(bool ring, const RandomRow& row, const RowFalloffs& fade, EngineRow& out) {
    const int length = static_cast<int>(row.size.size());
    (ring ? fade_ring : fade_ray)(row.source.data(), row.size.data(), length, fade, out.accum.data(),
                                  out.peak.data(), out.alpha.data());
}

void engine_smear(bool ring, const RandomRow& row, const RowFalloffs& spread, EngineRow& out,
                  SmearKernel kernel = blur_kernels().smear) {
    const int length = static_cast<int>(row.size.size());
    (ring ? smear_ring : smear_ray)(row.source.data(), row.emit.data(), out.alpha.data(),
                                    row.length_factor.data(), length, spread, kernel, out.accum.data(),
                                    out.peak.data());
}

// Both rows seeded for a smear as the fade with no reach leaves them.
void seed_for_smear(bool ring, const RandomRow& row, ReferenceRow& expected, EngineRow& actual) {
    reference_fade(ring, row.source, row.size, tables(0, 0), expected);
    actual.accum = expected.accum;
    actual.peak = expected.peak;
    actual.alpha = expected.alpha;
}

// A NaN opacity at position 1, and two NaNs of opposite sign meeting in the
// last target: origin 0's colour and the seed there. The contribution's is
// kept, as the plain kernels keep it.
void plant_nans(RandomRow& row, ReferenceRow& expected, EngineRow& actual) {
    const std::size_t last = row.size.size() - 1;
    expected.alpha[1] = actual.alpha[1] = std::nanf("");
    row.source[0] = std::nanf("");
    row.emit[0] = 1;
    row.length_factor[0] = 1.0f;
    expected.alpha[0] = actual.alpha[0] = 0.5f;
    expected.accum[4 * last] = actual.accum[4 * last] = -std::nanf("");
}

struct RowCase {
    const char* name;
    int length;
    int fade_down;
    int fade_up;
    int smear_down;
    int smear_up;
};

const RowCase kRowCases[] = {
    {"no_reach", 17, 0, 0, 0, 0},
    {"counts_of_one", 17, 1, 1, 1, 1},
    {"short_reach", 64, 5, 9, 20, 30},
    {"reach_longer_than_the_row", 50, 100, 100, 200, 150},  // rings go round several times
    {"one_position", 1, 3, 4, 7, 5},
    {"two_positions", 2, 10, 10, 10, 10},
};

class RowKernels : public testing::TestWithParam<std::tuple<bool, RowCase>> {};

// The engine's kernels give the plain version's results bit for bit, and a
// resolved opacity never exceeds the largest faded opacity that reached it.
TEST_P(RowKernels, MatchThePlainVersionBitForBit) {
    const bool ring = std::get<0>(GetParam());
    const RowCase c = std::get<1>(GetParam());
    const ReferenceTables fade = tables(c.fade_down, c.fade_up);
    const ReferenceTables spread = tables(c.smear_down, c.smear_up);
    for (uint32_t seed = 1; seed <= 25; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        const RandomRow row = random_row(c.length, seed);
        ReferenceRow expected;
        reference_fade(ring, row.source, row.size, fade, expected);
        EngineRow actual(c.length);
        engine_fade(ring, row, falloffs(fade), actual);
        ASSERT_TRUE(same_bits(expected.accum, actual.accum));
        ASSERT_TRUE(same_bits(expected.peak, actual.peak));
        ASSERT_TRUE(same_bits(expected.alpha, actual.alpha));

        reference_smear(ring, row.source, row.emit, row.length_factor, spread, expected);
        engine_smear(ring, row, falloffs(spread), actual);
        ASSERT_TRUE(same_bits(expected.accum, actual.accum));
        ASSERT_TRUE(same_bits(expected.peak, actual.peak));

        std::vector<float> resolved = row.source;
        resolve_row(resolved.data(), actual.accum.data(), actual.peak.data(), c.length);
        for (int k = 0; k < c.length; ++k) {
            ASSERT_LE(resolved[4 * k + 3], expected.reached[k]) << "position " << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(RaysAndRings, RowKernels,
                         testing::Combine(testing::Bool(), testing::ValuesIn(kRowCases)),
                         [](const testing::TestParamInfo<std::tuple<bool, RowCase>>& param_info) {
                             return std::string(std::get<0>(param_info.param) ? "ring_" : "ray_") +
                                    std::get<1>(param_info.param).name;
                         });

RandomRow uniform_row(int length, float alpha) {
    RandomRow row;
    row.source.assign(4 * length, 0.5f);
    row.size.assign(length, 1.0f);
    row.length_factor.assign(length, 1.0f);
    row.emit.assign(length, 1);
    for (int k = 0; k < length; ++k) row.source[4 * k + 3] = alpha;
    return row;
}

TEST(RowKernels, OpaqueRingIsNeverFaded) {
    RandomRow row = uniform_row(1800, 1.0f);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> factor(0.3f, 1.0f);
    for (float& s : row.size) s = factor(rng);
    const ReferenceTables fade = tables(1000, 1000);
    EngineRow out(1800);
    fade_ring(row.source.data(), row.size.data(), 1800, falloffs(fade), out.accum.data(),
              out.peak.data(), out.alpha.data());
    for (int k = 0; k < 1800; ++k) {
        ASSERT_EQ(out.alpha[k], 1.0f) << k;
    }
}

// On a ray, opacity changes only within the fade length behind a transparent stretch.
TEST(RowKernels, RayFadesOnlyNearATransparentStretch) {
    RandomRow row = uniform_row(40, 1.0f);
    for (int k = 0; k < 10; ++k) row.source[4 * k + 3] = 0.0f;
    const ReferenceTables fade = tables(5, 0);  // towards the center only
    EngineRow out(40);
    fade_ray(row.source.data(), row.size.data(), 40, falloffs(fade), out.accum.data(), out.peak.data(),
             out.alpha.data());
    for (int k = 10; k < 14; ++k) EXPECT_LT(out.alpha[k], 1.0f) << k;
    for (int k = 14; k < 40; ++k) EXPECT_EQ(out.alpha[k], 1.0f) << k;
    for (int k = 0; k < 10; ++k) EXPECT_EQ(out.alpha[k], 0.0f) << k;
}

// Towards the center a ray's reach is limited to k, so position 0 never receives.
TEST(RowKernels, RayStartNeverReceivesAnInwardSmear) {
    RandomRow row = uniform_row(12, 0.0f);
    row.source[4 * 5 + 3] = 1.0f;
    const ReferenceTables spread = tables(100, 0);
    EngineRow out(12);
    std::fill(out.accum.begin(), out.accum.end(), 0.0f);
    std::fill(out.peak.begin(), out.peak.end(), 0.0f);
    std::fill(out.alpha.begin(), out.alpha.end(), 0.0f);
    out.alpha[5] = 1.0f;
    smear_ray(row.source.data(), row.emit.data(), out.alpha.data(), row.length_factor.data(), 12,
              falloffs(spread), blur_kernels().smear, out.accum.data(), out.peak.data());
    for (int k = 1; k < 5; ++k) EXPECT_EQ(out.peak[k], spread.down[5 - k]) << k;
    EXPECT_EQ(out.peak[0], 0.0f);
    EXPECT_EQ(out.accum[3], 0.0f);
}

// Strength 2000 at Quality 5 (count 1999) on a ring of 1800: the smear goes
// round once and 199 positions further, so the origin and the 198 positions
// after it receive a second, weaker contribution.
TEST(RowKernels, LongRingSmearGoesAroundAgain) {
    const int length = 1800;
    const int count = 1999;
    RandomRow row = uniform_row(length, 0.0f);
    row.source[3] = 1.0f;
    const ReferenceTables spread = tables(0, count);
    EngineRow out(length);
    std::fill(out.accum.begin(), out.accum.end(), 0.0f);
    std::fill(out.peak.begin(), out.peak.end(), 0.0f);
    std::fill(out.alpha.begin(), out.alpha.end(), 0.0f);
    out.alpha[0] = 1.0f;
    smear_ring(row.source.data(), row.emit.data(), out.alpha.data(), row.length_factor.data(), length,
               falloffs(spread), blur_kernels().smear, out.accum.data(), out.peak.data());
    const std::vector<float>& w = spread.up;
    EXPECT_EQ(out.accum[4 * 0 + 3], w[1800]);
    EXPECT_EQ(out.accum[4 * 1 + 3], w[1] + w[1801]);
    EXPECT_EQ(out.accum[4 * 198 + 3], w[198] + w[1998]);
    EXPECT_EQ(out.accum[4 * 199 + 3], w[199]);
    EXPECT_EQ(out.accum[4 * 1799 + 3], w[1799]);
    EXPECT_EQ(out.peak[198], w[198]);
    EXPECT_EQ(out.peak[0], w[1800]);
}

// A huge length factor still ends: the ring's reach stops after 2^24 steps.
TEST(RowKernels, HugeLengthFactorOnARingEnds) {
    RandomRow row = uniform_row(10, 0.0f);
    row.source[3] = 0.5f;
    row.length_factor[0] = 1e30f;
    const ReferenceTables spread = tables(3, 3);
    EngineRow out(10);
    std::fill(out.accum.begin(), out.accum.end(), 0.0f);
    std::fill(out.peak.begin(), out.peak.end(), 0.0f);
    std::fill(out.alpha.begin(), out.alpha.end(), 0.0f);
    out.alpha[0] = 0.5f;
    smear_ring(row.source.data(), row.emit.data(), out.alpha.data(), row.length_factor.data(), 10,
               falloffs(spread), blur_kernels().smear, out.accum.data(), out.peak.data());
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(out.peak[k], 0.5f) << k;
        EXPECT_TRUE(std::isfinite(out.accum[4 * k + 3])) << k;
    }
}

TEST(RowKernels, ResolveDividesByTheWeightAndKeepsThePeak) {
    std::vector<float> source(8, 9.0f);
    const std::vector<float> accum = {1.0f, 0.5f, 0.25f, 2.0f, 3.0f, 3.0f, 3.0f, 0.0f};
    const std::vector<float> peak = {0.75f, 0.0f};
    resolve_row(source.data(), accum.data(), peak.data(), 2);
    EXPECT_EQ(source, (std::vector<float>{0.5f, 0.25f, 0.125f, 0.75f, 0.0f, 0.0f, 0.0f, 0.0f}));
}

}  // namespace

namespace {

// Most length factors exactly 1 (the table steps need no reciprocal), some
// not; every smear kernel (AVX-512 and AVX2 where the processor has them, and
// the portable one) against the plain version, on rays and rings, with
// reaches shorter and longer than the row.
TEST(RowKernels, EverySmearKernelMatchesThePlainVersionWithUnitLengthFactors) {
    const struct {
        int length, down, up;
    } cases[] = {{300, 40, 70}, {301, 500, 700}, {37, 9, 3}, {64, 23, 17}};
    for (SmearKernel wide : {SmearKernel::AVX512, SmearKernel::AVX2, SmearKernel::PORTABLE}) {
        const SmearKernel kernel = blur_kernels(wide).smear;
        for (bool ring : {false, true}) {
            for (const auto& c : cases) {
                const ReferenceTables spread = tables(c.down, c.up);
                for (uint32_t seed = 1; seed <= 6; ++seed) {
                    SCOPED_TRACE(testing::Message() << "kernel " << static_cast<int>(kernel) << " ring " << ring << " length "
                                                    << c.length << " seed " << seed);
                    RandomRow row = random_row(c.length, seed);
                    std::mt19937 rng(seed * 7);
                    for (float& h : row.length_factor) {
                        if (rng() % 10 < 7) h = 1.0f;
                    }
                    ReferenceRow expected;
                    EngineRow actual(c.length);
                    seed_for_smear(ring, row, expected, actual);
                    reference_smear(ring, row.source, row.emit, row.length_factor, spread, expected);
                    engine_smear(ring, row, falloffs(spread), actual, kernel);
                    ASSERT_TRUE(same_bits(expected.accum, actual.accum));
                    ASSERT_TRUE(same_bits(expected.peak, actual.peak));
                }
            }
        }
    }
}

}  // namespace

namespace {

// The versions of the ring smear held span by span that the processor runs:
// AVX2 (spans of 16 targets) and AVX-512 (64).
std::vector<SmearKernel> held_kernels() {
    std::vector<SmearKernel> kernels;
    for (SmearKernel k : {SmearKernel::AVX2, SmearKernel::AVX512}) {
        if (blur_kernels(k).smear == k && blur_kernels(k).ring_smear_by_targets) kernels.push_back(k);
    }
    return kernels;
}

const char* kernel_name(SmearKernel k) { return k == SmearKernel::AVX512 ? "AVX-512" : "AVX2"; }

// The ring smear held span by span against the plain version, each version:
// rings shorter than a block and not a multiple of one, reaches from under
// the ring's length to several times around it, length factors mostly
// exactly 1 (the consecutive-entry path) among others, zeros and NaN, or
// all between 1/2 and 1 (the entries of a block read from a window).
TEST(RingSmearByTargets, MatchesThePlainVersionBitForBit) {
    if (held_kernels().empty()) {
        GTEST_SKIP() << "the processor has no AVX2";
    }
    const struct {
        int length, down, up;
    } cases[] = {{1, 5, 9},      {7, 30, 2},      {16, 40, 40},    {33, 20, 90},     {64, 64, 65},
                 {65, 300, 7},   {130, 140, 500}, {301, 700, 950}, {250, 2000, 1},   {97, 20000, 20000},
                 {8, 25, 3},     {17, 3, 60},     {40, 45, 41},    {1000, 1500, 900}};
    for (const SmearKernel kernel : held_kernels()) {
        for (const auto& c : cases) {
            const ReferenceTables spread = tables(c.down, c.up);
            StridedFalloffs strided;
            ASSERT_TRUE(build_strided_falloffs(falloffs(spread), kernel, strided));
            for (uint32_t seed = 1; seed <= 5; ++seed) {
                SCOPED_TRACE(testing::Message() << kernel_name(kernel) << " length " << c.length << " counts "
                                                << c.down << "/" << c.up << " seed " << seed);
                RandomRow row = random_row(c.length, seed);
                std::mt19937 rng(seed * 11);
                for (float& h : row.length_factor) {
                    const uint32_t pick = rng() % 20;
                    if (pick < 15) h = 1.0f;
                    if (pick == 15) h = std::nanf("");
                    if (seed == 5) h = pick < 3 ? 1.0f : 0.5f + 0.025f * static_cast<float>(pick);
                }
                if (seed == 4) {
                    std::fill(row.length_factor.begin(), row.length_factor.end(), 1.0f);
                    std::fill(row.emit.begin(), row.emit.end(), 1);
                }
                ReferenceRow expected;
                EngineRow actual(c.length);
                seed_for_smear(true, row, expected, actual);
                if (seed == 3 && c.length > 2) {
                    plant_nans(row, expected, actual);
                }
                reference_smear(true, row.source, row.emit, row.length_factor, spread, expected);
                std::vector<RingOrigin> origins(c.length);
                smear_ring_by_targets(row.source.data(), row.emit.data(), actual.alpha.data(),
                                      row.length_factor.data(), c.length, falloffs(spread), kernel, strided,
                                      origins.data(), nullptr, actual.accum.data(), actual.peak.data());
                ASSERT_TRUE(same_bits(expected.accum, actual.accum));
                ASSERT_TRUE(same_bits(expected.peak, actual.peak));
            }
        }
    }
}

// Spans (64 targets with AVX-512, 16 with AVX2) without a bit in `read`
// keep their seeds; the others are smeared in full.
TEST(RingSmearByTargets, LeavesSpansThatAreNotReadAsTheyAre) {
    if (held_kernels().empty()) {
        GTEST_SKIP() << "the processor has no AVX2";
    }
    constexpr int kLength = 200;
    const ReferenceTables spread = tables(150, 120);
    RandomRow row = random_row(kLength, 9);
    ReferenceRow expected;
    reference_fade(true, row.source, row.size, tables(0, 0), expected);
    const ReferenceRow seeds = expected;
    reference_smear(true, row.source, row.emit, row.length_factor, spread, expected);
    // Positions 70, 100 and 195 are read.
    const int read_positions[] = {70, 100, 195};
    uint64_t read[4] = {};
    for (const int p : read_positions) read[p / 64] |= uint64_t{1} << (p % 64);
    for (const SmearKernel kernel : held_kernels()) {
        SCOPED_TRACE(kernel_name(kernel));
        const int span = kernel == SmearKernel::AVX512 ? 64 : 16;
        StridedFalloffs strided;
        ASSERT_TRUE(build_strided_falloffs(falloffs(spread), kernel, strided));
        EngineRow actual(kLength);
        actual.accum = seeds.accum;
        actual.peak = seeds.peak;
        actual.alpha = seeds.alpha;
        std::vector<RingOrigin> origins(kLength);
        smear_ring_by_targets(row.source.data(), row.emit.data(), actual.alpha.data(), row.length_factor.data(),
                              kLength, falloffs(spread), kernel, strided, origins.data(), read, actual.accum.data(),
                              actual.peak.data());
        for (int k = 0; k < kLength; ++k) {
            const bool smeared = std::any_of(std::begin(read_positions), std::end(read_positions),
                                             [&](int p) { return p / span == k / span; });
            const ReferenceRow& want = smeared ? expected : seeds;
            ASSERT_EQ(std::memcmp(&want.accum[4 * k], &actual.accum[4 * k], 4 * sizeof(float)), 0) << k;
            ASSERT_EQ(std::memcmp(&want.peak[k], &actual.peak[k], sizeof(float)), 0) << k;
        }
    }
}

// The ray smear held block by block against the plain version: rays
// shorter than a block and not a multiple of one, reaches from a few steps
// to longer than the ray, origins that do not emit or are transparent,
// NaN and infinite colours and opacities, NaNs of opposite sign meeting in
// a target (the contribution's is kept), and length factors of 1, a
// rounding either side of 1 (as interpolating ones gives), others and NaN.
TEST(RaySmearByTargets, MatchesThePlainVersionBitForBit) {
    if (!blur_kernels().ray_smear_by_targets) {
        GTEST_SKIP() << "the processor has no AVX-512";
    }
    const struct {
        int length, down, up;
    } cases[] = {{1, 5, 9},     {7, 30, 2},    {16, 40, 40},   {33, 20, 90},   {64, 64, 65},
                 {65, 300, 7},  {130, 14, 50}, {301, 70, 95},  {250, 2000, 1}, {500, 1, 3},
                 {17, 3, 60},   {40, 45, 41},  {1000, 150, 90}, {6000, 5000, 5500}};
    for (const auto& c : cases) {
        const ReferenceTables spread = tables(c.down, c.up);
        RayFalloffTables held;
        ASSERT_TRUE(build_ray_falloff_tables(falloffs(spread), held));
        for (uint32_t seed = 1; seed <= 5; ++seed) {
            SCOPED_TRACE(testing::Message() << "length " << c.length << " counts " << c.down << "/" << c.up
                                            << " seed " << seed);
            RandomRow row = random_row(c.length, seed);
            std::mt19937 rng(seed * 13);
            const float near_one[] = {1.0f, std::nextafter(1.0f, 0.0f), std::nextafter(1.0f, 2.0f)};
            for (float& h : row.length_factor) {
                const uint32_t pick = rng() % 20;
                h = pick == 0 ? 0.0f : (seed == 2 ? near_one[pick % 3] : 1.0f);
                if (seed == 5) {
                    h = pick < 10 ? 1.0f : (pick == 10 ? std::nanf("") : 0.3f + 0.2f * static_cast<float>(pick - 10));
                }
            }
            ReferenceRow expected;
            EngineRow actual(c.length);
            seed_for_smear(false, row, expected, actual);
            if (seed == 3 && c.length > 2) {
                plant_nans(row, expected, actual);
                row.source[4 * 2 + 1] = std::numeric_limits<float>::infinity();
            }
            reference_smear(false, row.source, row.emit, row.length_factor, spread, expected);
            std::vector<RingOrigin> origins(c.length);
            ASSERT_TRUE(smear_ray_by_targets(row.source.data(), row.emit.data(), actual.alpha.data(),
                                             row.length_factor.data(), c.length, falloffs(spread), held,
                                             origins.data(), actual.accum.data(), actual.peak.data()));
            ASSERT_TRUE(same_bits(expected.accum, actual.accum));
            ASSERT_TRUE(same_bits(expected.peak, actual.peak));
        }
    }
}

// Each version's share of the ring the reaches must cover on average: AVX2
// four fifths of a short ring and three fifths of a long one, AVX-512 all of
// a short ring and half of a long one.
TEST(RingSmearByTargets, ChosenOnlyWhereTheReachesCoverMuchOfTheRing) {
    const struct {
        int length, count;  // the count of both directions, each reaching `count` steps
        bool avx2, avx512;
    } cases[] = {{100, 60, true, true},       {100, 20, false, false},    {100, 45, true, false},
                 {100, 39, false, false},     {9000, 2800, true, true},   {9000, 2500, false, true},
                 {9000, 2200, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "length " << c.length << " count " << c.count);
        const ReferenceTables spread = tables(c.count, c.count);
        const std::vector<float> alpha(c.length, 1.0f), length(c.length, 1.0f);
        const std::vector<uint8_t> emit(c.length, 1), none(c.length, 0);
        for (const SmearKernel kernel : {SmearKernel::AVX2, SmearKernel::AVX512}) {
            SCOPED_TRACE(kernel_name(kernel));
            EXPECT_EQ(
                ring_reaches_are_long(emit.data(), alpha.data(), length.data(), c.length, falloffs(spread), kernel),
                kernel == SmearKernel::AVX2 ? c.avx2 : c.avx512);
            EXPECT_FALSE(
                ring_reaches_are_long(none.data(), alpha.data(), length.data(), c.length, falloffs(spread), kernel));
        }
    }
}

}  // namespace

namespace {

// The wide ring fade against the plain version: groups sharing a fade factor
// (1, or another), groups that do not, reaches from short to several times
// around the ring, a ring shorter than a group, opacities that are 0, NaN or
// negative and a colour that is infinite.
TEST(RingFadeWide, MatchesThePlainVersionBitForBit) {
    if (!blur_kernels().ring_fade_wide) {
        GTEST_SKIP() << "the processor has no AVX-512";
    }
    enum class Sizes { ONE, SHARED, MIXED };
    const struct {
        int length, down, up;
        Sizes sizes;
    } cases[] = {{64, 10, 3, Sizes::ONE},      {65, 100, 100, Sizes::ONE},  {130, 1000, 20, Sizes::ONE},
                 {200, 40, 60, Sizes::SHARED}, {300, 50, 50, Sizes::MIXED}, {1800, 1000, 1000, Sizes::ONE},
                 {40, 30, 30, Sizes::ONE}};
    for (const auto& c : cases) {
        const ReferenceTables fade = tables(c.down, c.up);
        for (uint32_t seed = 1; seed <= 3; ++seed) {
            SCOPED_TRACE(testing::Message() << "length " << c.length << " counts " << c.down << "/" << c.up
                                            << " seed " << seed);
            RandomRow row = random_row(c.length, seed);
            for (int k = 0; k < c.length; ++k) {
                if (c.sizes == Sizes::ONE) row.size[k] = 1.0f;
                if (c.sizes == Sizes::SHARED) row.size[k] = 0.7f;
                if (c.sizes == Sizes::MIXED && (k / 64) % 2 == 0) row.size[k] = 0.85f;
            }
            if (seed == 2 && c.length > 10) {
                row.source[4 * 3 + 3] = std::nanf("");
                row.source[4 * 7 + 3] = -0.5f;
                row.source[4 * 9 + 0] = std::numeric_limits<float>::infinity();
            }
            ReferenceRow expected;
            reference_fade(true, row.source, row.size, fade, expected);
            EngineRow actual(c.length);
            std::vector<float> scratch(static_cast<size_t>(ring_fade_scratch_floats(c.length, falloffs(fade))));
            fade_ring_wide(row.source.data(), row.size.data(), c.length, falloffs(fade), scratch.data(),
                           actual.accum.data(), actual.peak.data(), actual.alpha.data());
            ASSERT_TRUE(same_bits(expected.accum, actual.accum));
            ASSERT_TRUE(same_bits(expected.peak, actual.peak));
            ASSERT_TRUE(same_bits(expected.alpha, actual.alpha));
        }
    }
}

}  // namespace
