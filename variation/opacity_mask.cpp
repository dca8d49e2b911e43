// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "variation/opacity_mask.h"

#include <cstddef>

void build_opacity_mask(const float* source, int32_t width, int32_t height, uint8_t* mask) {
#pragma omp parallel for schedule(static)
    for (int32_t y = 0; y < height; ++y) {
        const size_t row = static_cast<size_t>(y) * static_cast<size_t>(width);
        const float* pixel = source + row * 4;
        uint8_t* out = mask + row;
        for (int32_t x = 0; x < width; ++x) {
            out[x] = (pixel[static_cast<size_t>(x) * 4 + 3] <= 0.0f) ? 0 : 1;
        }
    }
}
