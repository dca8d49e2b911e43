// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// The record one render works from: host pointers, the frame's parameters in
// the units the stages use, and the planes the render core owns.
#pragma once

#include "blur/cpu_kernels.h"
#include "hostapi/pf_in_out.h"
#include "variation/noise_field.h"

struct RenderContext {
    PF_InData* in_data = nullptr;
    PF_EffectWorld* input = nullptr;
    PF_EffectWorld* output = nullptr;
    int32_t blur_type = 0;
    float center_x = 0.0f;  // layer pixels after the fetch, input-world pixels after the render core
    float center_y = 0.0f;
    float brightness_gain = 0.0f;
    float noise_variation = 0.0f;  // fraction 0..1
    float size_variation = 0.0f;   // fraction 0..1
    bool size_variation_on = false;
    float downsample = 0.0f;
    float size_map_max = 0.0f;
    int32_t noise_type = 0;
    int32_t outer_strength = 0;
    int32_t inner_strength = 0;
    int32_t outer_edge_fade = 0;
    int32_t inner_edge_fade = 0;
    bool repeat_border = false;
    float ellipse_ratio = 0.0f;
    float ellipse_angle = 0.0f;  // radians
    float quality_step = 0.0f;
    float* length_map = nullptr;  // null: length_value at every pixel
    float length_value = 1.0f;
    float* source = nullptr;  // RGBA float plane
    PF_EffectWorld* noise_layer = nullptr;
    NoiseField noise_field{};
    bool noise_smooth = false;
    int32_t noise_seed = 0;
    float noise_offset = 0.0f;
    float noise_thickness = 0.0f;
    float* size_map = nullptr;
    SmearKernel kernel_limit = SmearKernel::AVX512;  // the widest kernels the blur may use
};
