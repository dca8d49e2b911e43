// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// Bilinear samplers that read a polar grid back onto the image. The angular
// axis wraps: the position after angle A − 1 is angle 0. The caller keeps the
// angular index in [0, A) and the radial index where its next position is
// still inside the grid (reduce_angular_index, clamp_radial_index).
#pragma once

#include <cmath>
#include <cstddef>

#include "blur/image_samplers.h"

namespace grid_sampler_detail {

inline Rgba resolve_taps(const float* t00, const float* t10, const float* t01, const float* t11,
                         float fx, float fy) {
    const float gx = 1.0f - fx;
    const float gy = 1.0f - fy;
    image_sampler_detail::RgbaSums s;
    s.add(t00, gx * gy);
    s.add(t10, fx * gy);
    s.add(t01, gx * fy);
    s.add(t11, fx * fy);
    if (s.sa == 0.0f) {
        return {0.0f, 0.0f, 0.0f, 0.0f};
    }
    return {s.sr / s.sa, s.sg / s.sa, s.sb / s.sa, s.sa};
}

}  // namespace grid_sampler_detail

// The four taps around a grid position, in resolve_taps' order: (x0, y0),
// (x0 + 1, y0), (x0, y0 + 1), (x0 + 1, y0 + 1) of the rounded-down indices.
struct GridTaps {
    const float* t00;
    const float* t10;
    const float* t01;
    const float* t11;
};

// Zoom grid: A rows (angles) of R radii; x is the radial index, y the angular
// index, and row A − 1 is followed by row 0.
inline GridTaps ray_grid_taps(const float* grid, int angle_count, std::ptrdiff_t stride, float floor_x,
                              float floor_y) {
    const int x0 = static_cast<int>(floor_x);
    const int y0 = static_cast<int>(floor_y);
    const int y1 = y0 + 1 == angle_count ? 0 : y0 + 1;
    const float* row0 = grid + static_cast<std::ptrdiff_t>(y0) * stride + 4 * static_cast<std::ptrdiff_t>(x0);
    const float* row1 = grid + static_cast<std::ptrdiff_t>(y1) * stride + 4 * static_cast<std::ptrdiff_t>(x0);
    return {row0, row0 + 4, row1, row1 + 4};
}

// Rotation grid: R rows (rings) of A angles; x is the angular index, y the
// radial index, and column A − 1 is followed by column 0.
inline GridTaps ring_grid_taps(const float* grid, int angle_count, std::ptrdiff_t stride, float floor_x,
                               float floor_y) {
    const int x0 = static_cast<int>(floor_x);
    const int y0 = static_cast<int>(floor_y);
    const int x1 = x0 + 1 == angle_count ? 0 : x0 + 1;
    const float* row0 = grid + static_cast<std::ptrdiff_t>(y0) * stride;
    const float* row1 = row0 + stride;
    return {row0 + 4 * static_cast<std::ptrdiff_t>(x0), row0 + 4 * static_cast<std::ptrdiff_t>(x1),
            row1 + 4 * static_cast<std::ptrdiff_t>(x0), row1 + 4 * static_cast<std::ptrdiff_t>(x1)};
}

namespace grid_sampler_detail {

// The bilinear read at (x, y) from the four taps `Taps` finds around it.
template <GridTaps (*Taps)(const float*, int, std::ptrdiff_t, float, float)>
inline Rgba sample_grid(const float* grid, int angle_count, std::ptrdiff_t stride, float x, float y) {
    const float floor_x = std::floor(x);
    const float floor_y = std::floor(y);
    const GridTaps t = Taps(grid, angle_count, stride, floor_x, floor_y);
    return resolve_taps(t.t00, t.t10, t.t01, t.t11, x - floor_x, y - floor_y);
}

}  // namespace grid_sampler_detail

inline Rgba sample_ray_grid(const float* grid, int angle_count, std::ptrdiff_t stride, float x,
                            float y) {
    return grid_sampler_detail::sample_grid<ray_grid_taps>(grid, angle_count, stride, x, y);
}

inline Rgba sample_ring_grid(const float* grid, int angle_count, std::ptrdiff_t stride, float x,
                             float y) {
    return grid_sampler_detail::sample_grid<ring_grid_taps>(grid, angle_count, stride, x, y);
}
