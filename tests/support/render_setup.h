// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// A host prepared for rendering a frame through the entry point, with every
// feature of the effect switched on.
#pragma once

#include "host/entry_point.h"
#include "hostapi/param_indices.h"
#include "testhost/test_host.h"
#include "support/frames.h"

namespace testframes {

enum class Look { ZOOM_ALL_FEATURES, ROTATION_WITH_NOISE_LAYER };

inline void prepare_host(testhost::TestHost& host, int width, int height, Look look) {
    host.entry = entryPointFunc;
    host.set_frame(width, height);
    host.set_default_params();
    host.set_point(PARAM_CENTER, width * 0.45, height * 0.55);
    host.set_slider(PARAM_OUTER_STRENGTH, 12);
    host.set_slider(PARAM_INNER_STRENGTH, 7);
    host.set_slider(PARAM_OUTER_EDGE_FADE, 4);
    host.set_slider(PARAM_INNER_EDGE_FADE, 3);
    host.set_float(PARAM_ELLIPSE_RATIO, 1.5);
    host.set_angle(PARAM_ELLIPSE_ANGLE, 30.0);
    host.set_fixed_percent(PARAM_SIZE_VARIATION, 60.0);
    host.set_fixed_percent(PARAM_NOISE_VARIATION, 50.0);
    host.set_float(PARAM_BRIGHTNESS_GAIN, 1.2);
    host.set_float(PARAM_NOISE_THICKNESS, 3.0);
    host.set_slider(PARAM_NOISE_SEED, 7);
    host.set_angle(PARAM_NOISE_OFFSET, 45.0);
    host.set_float(PARAM_QUALITY, 2.0);  // a coarse grid keeps the many renders of a sweep quick
    if (look == Look::ROTATION_WITH_NOISE_LAYER) {
        host.set_popup(PARAM_BLUR_TYPE, BLUR_ROTATION);
        host.set_popup(PARAM_NOISE_TYPE, NOISE_LAYER);
        host.set_checkbox(PARAM_REPEAT_BORDER, false);
        host.set_slider(PARAM_OUTER_STRENGTH, 150);
        host.set_slider(PARAM_INNER_STRENGTH, 90);
    }
}

}  // namespace testframes
