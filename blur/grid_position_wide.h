// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// Pass 1 for eight grid positions at once (AVX2): what sample_grid_position
// stores for each, bit for bit. Every lane takes the same IEEE operations in
// the same order as the one-position sampler (no fused multiply-add); only
// the loads of the taps and the stores of the results are rearranged.
#pragma once

#include <cstdint>

#include "blur/grid_position.h"

// Whether the wide sampler serves these planes: both sides under 2^24, so
// that every tap index and edge is exact in single precision.
bool grid_positions_wide_fit(const ImagePlanes& planes);

// The eight image points (x[i], y[i]) sampled into source[4 i ..], emit[i],
// length[i] and size[i]. With Repeat Border every point is served; without
// it only eight points whose four taps all lie inside the image are, and
// false (nothing written) leaves the others to sample_grid_position. Only
// where the processor runs AVX2 and grid_positions_wide_fit holds.
bool sample_grid_positions_8(bool repeat_border, const ImagePlanes& planes, const float* x, const float* y,
                             float* source, uint8_t* emit, float* length, float* size);

// Pass 1 along a row: `count` positions from `first` of a row whose image
// points point_at(i, x, y) gives, eight at a time where `wide`, else (and
// for the rest) one at a time.
template <typename Border, typename PointAt>
inline void sample_grid_row(bool wide, const ImagePlanes& planes, int count, PointAt&& point_at, float* source,
                            uint8_t* emit, float* length, float* size) {
    constexpr bool kRepeat = !kRenormalises<Border>;
    int i = 0;
    if (wide) {
        for (; i + 8 <= count; i += 8) {
            float x[8];
            float y[8];
            for (int lane = 0; lane < 8; ++lane) {
                point_at(i + lane, x[lane], y[lane]);
            }
            if (sample_grid_positions_8(kRepeat, planes, x, y, source + 4 * static_cast<std::ptrdiff_t>(i), emit + i,
                                        length + i, size + i)) {
                continue;
            }
            for (int lane = 0; lane < 8; ++lane) {
                const int e = i + lane;
                sample_grid_position<Border>(planes, x[lane], y[lane], source + 4 * static_cast<std::ptrdiff_t>(e),
                                             emit + e, length + e, size + e);
            }
        }
    }
    for (; i < count; ++i) {
        float x;
        float y;
        point_at(i, x, y);
        sample_grid_position<Border>(planes, x, y, source + 4 * static_cast<std::ptrdiff_t>(i), emit + i, length + i,
                                     size + i);
    }
}
