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

struct BlurInput {
    PF_InData* in_data = nullptr;  // host memory for the polar planes
    int32_t width = 0;             // of every plane below (rows without gaps)
    int32_t height = 0;
    const float* source = nullptr;      // RGBA
    const float* length_map = nullptr;  // blur-length factor of every pixel; null: length_value everywhere
    float length_value = 1.0f;
    const float* size_map = nullptr;    // object sizes, read only with size_variation_on
    float* accum = nullptr;             // RGBA: every pixel written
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
// type leaves accum as it is. Returns 0, or PF_Err_OUT_OF_MEMORY, with
// nothing left allocated, when the host gives no memory for a polar plane or
// the grid cannot be addressed; a refused handle suite throws (the planes are
// given back on the way out).
PF_Err run_blur(const BlurInput& in);
