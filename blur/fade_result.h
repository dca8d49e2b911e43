// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// What the edge fade leaves for one position: the seed of the smear's
// accumulator (f × colour, f), the peak f and the faded opacity f, or all 0
// for a position that is transparent (or has no fade factor).
#pragma once

inline void store_faded(const float* colour, float f, float* seed, float* peak, float* alpha) {
    seed[0] = f * colour[0];
    seed[1] = f * colour[1];
    seed[2] = f * colour[2];
    seed[3] = f;
    *peak = f;
    *alpha = f;
}

inline void store_unfaded(float* seed, float* peak, float* alpha) {
    seed[0] = seed[1] = seed[2] = seed[3] = 0.0f;
    *peak = 0.0f;
    *alpha = 0.0f;
}
