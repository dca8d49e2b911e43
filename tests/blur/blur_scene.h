// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// A small frame for running a whole blur: the planes the render core would
// hand over, the blur's input record pointing at them, and a test host for
// host memory.
#pragma once

#include <cmath>
#include <limits>
#include <vector>

#include "blur/run_blur.h"
#include "hostapi/param_indices.h"
#include "testhost/test_host.h"

struct BlurScene {
    testhost::TestHost host;
    std::vector<float> source;
    std::vector<float> accum;
    std::vector<float> length_map;
    std::vector<float> size_map;
    BlurInput ctx;

    BlurScene(int width, int height)
        : source(static_cast<size_t>(width) * height * 4, 0.0f),
          accum(source.size(), std::numeric_limits<float>::quiet_NaN()),
          length_map(static_cast<size_t>(width) * height, 1.0f),
          size_map(static_cast<size_t>(width) * height, 1.0f) {
        ctx.in_data = &host.in_data;
        ctx.width = width;
        ctx.height = height;
        ctx.source = source.data();
        ctx.accum = accum.data();
        ctx.length_map = length_map.data();
        ctx.size_map = size_map.data();
        ctx.size_map_max = 1.0f;
        ctx.center_x = 0.5f * static_cast<float>(width);
        ctx.center_y = 0.5f * static_cast<float>(height);
        ctx.ellipse_ratio = 1.0f;
        ctx.ellipse_angle = 0.0f;
        ctx.downsample = 1.0f;
        ctx.quality_step = 0.2f;
        ctx.blur_type = BLUR_ZOOM;
    }

    int width() const { return ctx.width; }
    int height() const { return ctx.height; }
    float* pixel(int x, int y) { return source.data() + (static_cast<size_t>(y) * width() + x) * 4; }

    // Opaque shapes on transparency: a reddish disc on the left, a bluish
    // rectangle on the right, with the given opacity.
    void paint_shapes(float opacity = 1.0f) {
        const float w = static_cast<float>(width());
        const float h = static_cast<float>(height());
        for (int y = 0; y < height(); ++y) {
            for (int x = 0; x < width(); ++x) {
                const float dx = static_cast<float>(x) - 0.3f * w;
                const float dy = static_cast<float>(y) - 0.5f * h;
                float* p = pixel(x, y);
                if (dx * dx + dy * dy < 0.04f * w * w) {
                    p[0] = 0.9f, p[1] = 0.3f, p[2] = 0.1f, p[3] = opacity;
                } else if (x > 0.6f * w && x < 0.85f * w && y > 0.2f * h && y < 0.7f * h) {
                    p[0] = 0.1f, p[1] = 0.4f, p[2] = 0.8f, p[3] = opacity;
                }
            }
        }
    }

    // Strengths and fades as the render core passes them.
    void set_blur(int outer_strength, int inner_strength, int outer_fade, int inner_fade) {
        ctx.outer_strength = outer_strength;
        ctx.inner_strength = inner_strength;
        ctx.outer_edge_fade = outer_fade;
        ctx.inner_edge_fade = inner_fade;
    }

    PF_Err run_blur() { return ::run_blur(ctx); }

    bool accum_finite() const {
        for (const float v : accum) {
            if (!std::isfinite(v)) return false;
        }
        return true;
    }
};
