// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// MT19937, the 32-bit Mersenne Twister of Matsumoto and Nishimura, seeded as
// in their 2002 reference code. Every noise pattern of the effect comes from
// it, so its output must match the published sequence bit for bit.
#pragma once

#include <cstdint>

struct MersenneTwister {
    static constexpr int32_t kStateWords = 624;
    static constexpr int32_t kUnseeded = kStateWords + 1;

    uint32_t state[kStateWords] = {};
    // Position of the next word to temper: 0..624, or 625 before any seeding.
    int32_t index = kUnseeded;
};

// The 2002 initialisation: word 0 is the seed, each further word derives from
// the one before by the multiplier 1812433253. The next draw regenerates the
// whole block first.
void seed(MersenneTwister& mt, uint32_t value);

// Makes the next block of 624 words ready: seeds a never-seeded generator
// with 5489 first, as the reference code does, then regenerates the block.
void refill(MersenneTwister& mt);

// The next tempered output. Inline: the noise field build draws millions.
inline uint32_t next_u32(MersenneTwister& mt) {
    if (mt.index >= MersenneTwister::kStateWords || mt.index < 0) {
        refill(mt);
    }
    uint32_t y = mt.state[mt.index++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}

// next_u32 × 2^-32: a double in [0, 1) with 32-bit resolution, never 1.0.
inline double next_unit(MersenneTwister& mt) {
    return static_cast<double>(next_u32(mt)) * (1.0 / 4294967296.0);
}
