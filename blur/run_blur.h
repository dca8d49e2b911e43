// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// The blur stage of a render: the zoom or the rotation blur of the render's
// planes. Its input is a plain record of those planes and of the parameter
// values in the stages' units; the blur reaches the host only for the memory
// of its polar planes.
#pragma once

#include <cstdint>

#include "blur/cpu_kernels.h"
#include "hostapi/pf_in_out.h"

// The most pixels one call of BlurInput::sink hands over.
inline constexpr int kSinkPixels = 8;

struct BlurInput {
    PF_InData* in_data = nullptr;  // host memory for the polar planes
    int32_t width = 0;             // of every plane below (rows without gaps)
    int32_t height = 0;
    const float* source = nullptr;      // RGBA
    const float* length_map = nullptr;  // blur-length factor of every pixel; null: length_value everywhere
    float length_value = 1.0f;
    const float* size_map = nullptr;    // object sizes, read only with size_variation_on
    float* accum = nullptr;             // RGBA: every pixel written; null: every pixel handed to `sink`
    // Where the blurred pixels go when `accum` is null, as they are read
    // back from the polar grid: sink(sink_target, x, y, count, rgba) for
    // `count` (at most kSinkPixels) pixels of row y from x on, RGBA each;
    // rows in no particular order, from the blur's threads. A stage that
    // converts the result streams it this way without a plane of it.
    void (*sink)(void* target, int x, int y, int count, const float* rgba) = nullptr;
    void* sink_target = nullptr;
    // Called once, when nothing reads source, length_map and size_map any
    // more (after pass 1) and before the blur takes more memory: the caller
    // may give those planes back. Not called when the blur ends earlier.
    void (*image_read)(void* target) = nullptr;
    void* image_read_target = nullptr;
    int32_t blur_type = 0;              // BLUR_ZOOM or BLUR_ROTATION
    float center_x = 0.0f;              // pixels of the planes; may lie outside them
    float center_y = 0.0f;
    float ellipse_ratio = 1.0f;
    float ellipse_angle = 0.0f;  // radians
    int32_t outer_strength = 0;
    int32_t inner_strength = 0;
    int32_t outer_edge_fade = 0;
    int32_t inner_edge_fade = 0;
    bool repeat_border = false;
    float downsample = 1.0f;    // the zoom's counts scale with it
    float quality_step = 0.0f;  // degrees per angular step; 0 or less takes the blur's own step
    bool size_variation_on = false;
    float size_variation = 0.0f;  // fraction 0..1
    float size_map_max = 1.0f;    // largest object size
    // The widest smear kernel to use; the processor's own limit applies too.
    SmearKernel kernel_limit = SmearKernel::AVX512;
};

// The blur of `blur_type` (init, set_step with quality_step, run); any other
// type leaves accum as it is, or hands every pixel to the sink as 0. Returns 0, or PF_Err_OUT_OF_MEMORY, with
// nothing left allocated, when the host gives no memory for a polar plane or
// the grid cannot be addressed; a refused handle suite throws (the planes are
// given back on the way out).
PF_Err run_blur(const BlurInput& in);

// Every pixel handed to in.sink as 0 (transparent black).
void sink_zeros(const BlurInput& in);
