// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "blur/run_blur.h"

#include "blur/rotation_blur.h"
#include "blur/zoom_blur.h"
#include "hostapi/param_indices.h"

PF_Err run_blur(const BlurInput& in) {
    if (in.blur_type == BLUR_ZOOM) {
        ZoomBlur zoom;
        init(zoom);
        set_step(zoom, in.quality_step);
        return run(zoom, in);
    }
    if (in.blur_type == BLUR_ROTATION) {
        RotationBlur rotation;
        init(rotation);
        set_step(rotation, in.quality_step);
        return run(rotation, in);
    }
    if (in.accum == nullptr) {
        sink_zeros(in);
    }
    return PF_Err_NONE;
}

void sink_zeros(const BlurInput& in) {
    const float zero[4 * kSinkPixels] = {};
    for (int y = 0; y < in.height; ++y) {
        for (int x = 0; x < in.width; x += kSinkPixels) {
            in.sink(in.sink_target, x, y, in.width - x < kSinkPixels ? in.width - x : kSinkPixels, zero);
        }
    }
}
