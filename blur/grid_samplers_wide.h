// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// The grid samplers of pass 5 for eight points at once (AVX2):
// sample_ray_grid and sample_ring_grid, bit for bit, each lane taking the
// same IEEE operations in the same order. The caller keeps the indices as
// for the one-point samplers; the eight results are written as eight
// consecutive RGBA pixels. Only where the processor runs AVX2.
#pragma once

#include <cstddef>

// Zoom grid: x[i] the radial index, y[i] the angular index.
void sample_ray_grid_8(const float* grid, int angle_count, std::ptrdiff_t stride, const float* x, const float* y,
                       float* out);

// Rotation grid: x[i] the angular index, y[i] the radial index.
void sample_ring_grid_8(const float* grid, int angle_count, std::ptrdiff_t stride, const float* x, const float* y,
                        float* out);
