// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "variation/mersenne_twister.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Inverse of the output tempering, to place a chosen output in the state.
uint32_t untemper(uint32_t y) {
    y ^= y >> 18;
    y ^= (y << 15) & 0xEFC60000u;
    uint32_t x = y;
    for (int i = 0; i < 5; ++i) {
        x = y ^ ((x << 7) & 0x9D2C5680u);
    }
    y = x;
    x = y;
    for (int i = 0; i < 3; ++i) {
        x = y ^ (x >> 11);
    }
    return x;
}

TEST(MersenneTwister, SeedOneGivesThePublishedSequence) {
    MersenneTwister mt;
    seed(mt, 1u);
    EXPECT_EQ(next_u32(mt), 1791095845u);
    EXPECT_EQ(next_u32(mt), 4282876139u);
    EXPECT_EQ(next_u32(mt), 3093770124u);

    seed(mt, 1u);
    EXPECT_NEAR(next_unit(mt), 0.4170220, 1e-7);
}

TEST(MersenneTwister, NeverSeededStartsFrom5489) {
    MersenneTwister mt;
    EXPECT_EQ(mt.index, 625);
    EXPECT_EQ(next_u32(mt), 3499211612u);
    for (int i = 2; i < 10000; ++i) {
        next_u32(mt);
    }
    EXPECT_EQ(next_u32(mt), 4123659995u);  // the 10000th output
}

TEST(MersenneTwister, MatchesTheStandardLibraryOverSeveralBlocks) {
    for (uint32_t s : {0u, 1u, 1000u, 5489u, 4294967295u}) {
        MersenneTwister mt;
        seed(mt, s);
        std::mt19937 reference(s);
        for (int i = 0; i < 3 * 624 + 5; ++i) {
            ASSERT_EQ(next_u32(mt), reference()) << "seed " << s << " draw " << i;
        }
    }
}

TEST(MersenneTwister, ReseedingRepeatsTheSequence) {
    MersenneTwister mt;
    seed(mt, 77u);
    std::vector<uint32_t> first;
    for (int i = 0; i < 1000; ++i) {
        first.push_back(next_u32(mt));
    }
    seed(mt, 77u);
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(next_u32(mt), first[i]);
    }
}

TEST(MersenneTwister, UnitIsTheOutputTimesTwoToTheMinus32) {
    // Outputs 0 and 2^32 - 1 placed at the next position of the state.
    MersenneTwister mt;
    seed(mt, 1u);
    next_u32(mt);
    mt.state[mt.index] = untemper(0u);
    EXPECT_EQ(next_unit(mt), 0.0);
    mt.state[mt.index] = untemper(0xFFFFFFFFu);
    const double top = next_unit(mt);
    EXPECT_LT(top, 1.0);
    EXPECT_EQ(top, 4294967295.0 / 4294967296.0);

    MersenneTwister a;
    MersenneTwister b;
    seed(a, 3u);
    seed(b, 3u);
    for (int i = 0; i < 2000; ++i) {
        const double u = next_unit(a);
        ASSERT_EQ(u, static_cast<double>(next_u32(b)) / 4294967296.0);
        ASSERT_GE(u, 0.0);
        ASSERT_LT(u, 1.0);
    }
}

}  // namespace
