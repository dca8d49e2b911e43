// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// The smear of one ray seen from its targets, with AVX-512: two blocks of
// sixteen consecutive targets are held in registers, a vector per channel
// and one of peaks, while every origin that reaches them, in increasing
// order, adds its contributions. Each target receives exactly the
// contributions of smear_ray, in the same order and with the same roundings,
// without its accumulator going to memory and back once per origin. A ray
// does not wrap, so every origin reaches a target at most once; where the
// table entries are the steps themselves (length factor 1, or a rounding
// below it), an origin's sixteen weights for a block are one load from a
// falloff table (the down table kept backwards), else they are gathered.
#pragma once

#include <memory>

#include "blur/ring_smear_by_targets.h"
#include "blur/row_kernels.h"

// Both falloff tables with a margin of zeros at each end, the down table
// backwards (entry count − x at x), so that any sixteen consecutive steps an
// origin may take into a block are one load inside the table.
struct RayFalloffTables {
    std::unique_ptr<float[]> up;
    std::unique_ptr<float[]> down_backwards;
    int down_count = 0;
    int up_count = 0;
};

// False, with nothing held, when the memory for the tables is not there.
bool build_ray_falloff_tables(const RowFalloffs& smear, RayFalloffTables& tables);

// smear_ray by targets, only where the processor runs AVX-512
// (BlurKernels::ray_smear_by_targets). `origins` is room for `length`
// records. Returns false, with accum and peak as they were, only in a build
// without the AVX-512 version.
bool smear_ray_by_targets(const float* source, const uint8_t* emit, const float* alpha,
                          const float* length_factor, int length, const RowFalloffs& smear,
                          const RayFalloffTables& tables, RingOrigin* origins, float* accum, float* peak);
