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
    return PF_Err_NONE;
}
