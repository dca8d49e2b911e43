// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// The edge fade of a ray, eight positions at a time (AVX2). Eight
// neighbouring positions that share one fade factor (all of them without
// Size Variation) and whose reaches the ray's ends do not cut run loops
// with the same steps and the same weights: each position's sum runs in its
// own vector lane, added in its own order with its own roundings, and the
// weight sum, the same for all, is formed once. Other positions take
// fade_ray's loop; the result is fade_ray's bit for bit.
#pragma once

#include "blur/row_kernels.h"

// fade_ray with `scratch` of `length` floats; only where the processor runs
// AVX2.
void fade_ray_wide(const float* source, const float* size, int length, const RowFalloffs& fade, float* scratch,
                   float* accum, float* peak, float* alpha);
