// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "blur/falloff.h"

#include <cmath>

#include "blur/portable_math.h"

void build_falloff(float* table, int n) {
    if (n <= 0) {
        return;
    }
    const float sigma = static_cast<float>(n) * 0.33333334f;
    const float two_sigma_squared = 2.0f * sigma * sigma;
    const float d = static_cast<float>(static_cast<double>(two_sigma_squared) + 0.00001);
    for (int i = 0; i < n; ++i) {
        table[i] = portable::exp(-static_cast<float>(i * i) / d);
    }
}

void build_falloff_with_guard(float* table, int n) {
    if (n < 0) {
        n = 0;
    }
    build_falloff(table, n);
    table[n] = 0.0f;
}
