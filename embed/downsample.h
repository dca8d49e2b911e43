// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// The reduced input of a draft render at 1/N resolution, as a host's draft
// preview makes it: every adapter reduces its frames (and a Noise Layer)
// here before they become worlds, so that drafts agree between adapters.
#pragma once

#include <cstdint>

// The reduced size of one side: ceil(side / n).
int downsampled_side(int side, int n);

// Each output pixel averages its N × N block of `source` (the blocks at the
// right and bottom edges may be smaller). Pixels are straight RGBA floats
// in any units (a file's or an array's), rows of `width` pixels without
// gaps; `out` has downsampled_side(width, n) × downsampled_side(height, n)
// such pixels. Alpha is the plain mean; colour is weighted by alpha, so
// transparent pixels do not darken the edges of opaque ones; a fully
// transparent block keeps the plain mean of its colours. Sums are in double
// precision, in row order within the block.
void downsample_rgba(const float* source, int width, int height, int n, float* out);
