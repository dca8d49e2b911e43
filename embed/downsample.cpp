// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "embed/downsample.h"

#include <cstddef>

int downsampled_side(int side, int n) { return static_cast<int>((static_cast<int64_t>(side) + n - 1) / n); }

void downsample_rgba(const float* source, int width, int height, int n, float* out) {
    const int out_width = downsampled_side(width, n);
    const int out_height = downsampled_side(height, n);
    // Each output row is its own: rows are shared out among the threads.
#pragma omp parallel for schedule(static) if (static_cast<int64_t>(width) * height >= (int64_t{1} << 16))
    for (int oy = 0; oy < out_height; ++oy) {
        for (int ox = 0; ox < out_width; ++ox) {
            double weighted[3]{};
            double plain[3]{};
            double alpha = 0;
            int count = 0;
            for (int y = oy * n; y < height && y < (oy + 1) * n; ++y) {
                for (int x = ox * n; x < width && x < (ox + 1) * n; ++x) {
                    const float* s = &source[(static_cast<size_t>(y) * width + x) * 4];
                    for (int c = 0; c < 3; ++c) {
                        weighted[c] += static_cast<double>(s[c]) * s[3];
                        plain[c] += s[c];
                    }
                    alpha += s[3];
                    ++count;
                }
            }
            float* d = &out[(static_cast<size_t>(oy) * out_width + ox) * 4];
            for (int c = 0; c < 3; ++c) {
                d[c] = static_cast<float>(alpha != 0.0 ? weighted[c] / alpha : plain[c] / count);
            }
            d[3] = static_cast<float>(alpha / count);
        }
    }
}
