// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// Marks the opaque pixels of the unpacked source: the input to the object
// size map.
#pragma once

#include <cstdint>

// mask[y × width + x] = 1 unless the alpha of RGBA `source` there is 0 or
// below (a NaN alpha counts as opaque), else 0. Parallel over rows, each row
// written by one thread.
void build_opacity_mask(const float* source, int32_t width, int32_t height, uint8_t* mask);
