// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// The edge fade of a ring, 64 positions at a time. Positions that share one
// fade factor (all of them without Size Variation) run loops with the same
// steps and the same weights, so each position's loop runs in its own vector
// lane, with its own sum added in its own order and rounding, and the weight
// sum, the same for all, is formed once. Other positions take fade_ring's
// loop; the result is fade_ring's bit for bit.
#pragma once

#include <cstdint>

#include "blur/row_kernels.h"

// The floats of scratch a ring of `length` positions needs.
int64_t ring_fade_scratch_floats(int length, const RowFalloffs& fade);

// fade_ring with `scratch` of ring_fade_scratch_floats; only where the
// processor runs it (BlurKernels::ring_fade_wide).
void fade_ring_wide(const float* source, const float* size, int length, const RowFalloffs& fade,
                    float* scratch, float* accum, float* peak, float* alpha);
