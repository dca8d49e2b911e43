// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// The object size map: every opaque pixel gets the pixel count of the
// 4-connected object it belongs to, so that larger objects can blur longer.
#pragma once

#include <cstdint>

#include "hostapi/pf_in_out.h"

struct ObjectSizer {
    PF_InData* in_data = nullptr;  // host memory for the working arrays
    int32_t max_size = 0;          // pixel count of the largest object, 0 when there is none
};

// Writes, for every pixel of the width × height mask, the pixel count of its
// 4-connected object of non-zero mask bytes (a whole number as float), or 0
// for a transparent pixel, and sets max_size. Returns 0, or
// PF_Err_OUT_OF_MEMORY when the host refuses the working memory (nothing
// stays allocated, size_map is then undefined). Runs on the calling thread.
// Object sizes are counted in 32 bits: width × height is below 2^31, as
// the render core's planes are.
PF_Err measure(ObjectSizer& sizer, const uint8_t* mask, float* size_map, int32_t width,
               int32_t height);
