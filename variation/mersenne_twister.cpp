// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "variation/mersenne_twister.h"

namespace {

constexpr int32_t kN = MersenneTwister::kStateWords;
constexpr int32_t kM = 397;
constexpr uint32_t kMatrixA = 0x9908B0DFu;
constexpr uint32_t kUpperMask = 0x80000000u;
constexpr uint32_t kLowerMask = 0x7FFFFFFFu;

uint32_t twist(uint32_t upper, uint32_t lower, uint32_t far) {
    const uint32_t y = (upper & kUpperMask) | (lower & kLowerMask);
    return far ^ (y >> 1) ^ ((y & 1u) != 0 ? kMatrixA : 0u);
}

// Replaces all 624 words by the next block of the recurrence.
void regenerate(MersenneTwister& mt) {
    uint32_t* s = mt.state;
    int32_t k = 0;
    for (; k < kN - kM; ++k) {
        s[k] = twist(s[k], s[k + 1], s[k + kM]);
    }
    for (; k < kN - 1; ++k) {
        s[k] = twist(s[k], s[k + 1], s[k + kM - kN]);
    }
    s[kN - 1] = twist(s[kN - 1], s[0], s[kM - 1]);
    mt.index = 0;
}

}  // namespace

void seed(MersenneTwister& mt, uint32_t value) {
    mt.state[0] = value;
    for (int32_t i = 1; i < kN; ++i) {
        const uint32_t prev = mt.state[i - 1];
        mt.state[i] = 1812433253u * (prev ^ (prev >> 30)) + static_cast<uint32_t>(i);
    }
    mt.index = kN;
}

void refill(MersenneTwister& mt) {
    if (mt.index != kN) {  // never seeded
        seed(mt, 5489u);
    }
    regenerate(mt);
}
