// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "fuzz/render_budget.h"

#include <algorithm>
#include <cmath>

#include "blur/rotation_blur.h"
#include "blur/row_kernels.h"
#include "blur/zoom_blur.h"
#include "hostapi/fixed_point.h"
#include "hostapi/param_indices.h"

namespace fuzzing {

namespace {

constexpr double kRingStepLimit = MAX_RING_STEPS;  // the ring blur's longest reach
constexpr double kZoomSmear = ZOOM_SMEAR_CAPACITY, kZoomFade = ZOOM_FADE_CAPACITY;
constexpr double kRotationSmear = ROTATION_SMEAR_CAPACITY, kRotationFade = ROTATION_FADE_CAPACITY;

int32_t number(const ParamValues& p, int index) { return p[static_cast<size_t>(index)].number; }
double real(const ParamValues& p, int index) { return p[static_cast<size_t>(index)].real; }

// The angular step in degrees, as the fetch and the blur's set_step form it.
double step_degrees(double quality) {
    const float q = static_cast<float>(quality);
    const float step = q > 0.0f ? 1.0f / q : 0.2f;
    return step > 0.0f ? step : 0.2f;
}

// |size term| or |noise term| of the length map: 1 - v + v × x for x in [0, peak].
double term_bound(PF_Fixed percent, double peak) {
    const double v = static_cast<double>(fixed_whole(percent)) * 0.01;
    return std::fabs(1.0 - v) + (v == 0.0 ? 0.0 : std::fabs(v) * peak);
}

double count_of(double value, double factor, double capacity) {
    const double c = value * factor;
    return c >= 0.0 ? std::min(c, capacity) : 0.0;  // NaN gives 0
}

// Radial positions R of the grid for the center and an ellipse ratio of at
// least 1, along the lines of the blur's radius range.
double radius_count(const ParamValues& p, const RenderShape& s) {
    const RawValue& center = p[PARAM_CENTER];
    const double cx = static_cast<float>(from_fixed(center.number)) - static_cast<float>(s.origin_x);
    const double cy = static_cast<float>(from_fixed(center.y)) - static_cast<float>(s.origin_y);
    auto reach = [](double c, double size, double& near, double& far) {
        if (c < 0.0) {
            near = -c;
            far = size - c;
        } else if (c >= size) {
            near = c - size;
            far = c;
        } else {
            near = 0.0;
            far = std::max(c, size - c);
        }
    };
    double near_x = 0, far_x = 0, near_y = 0, far_y = 0;
    reach(cx, s.width, near_x, far_x);
    reach(cy, s.height, near_y, far_y);
    const double far = std::hypot(far_x, far_y);
    if (!std::isfinite(far)) {
        return std::isnan(far) ? 3.0 : 1.0e30;
    }
    const float ratio = static_cast<float>(real(p, PARAM_ELLIPSE_RATIO));
    const double r = ratio >= 1.0f && std::isfinite(ratio) ? ratio : 1.0;
    const double near = std::hypot(near_x, near_y) / r;
    return std::floor(far) + 3.0 - std::max(std::floor(near) - 2.0, 0.0);
}


}  // namespace

bool blurs(const ParamValues& p) {
    return number(p, PARAM_OUTER_STRENGTH) != 0 || number(p, PARAM_INNER_STRENGTH) != 0 ||
           number(p, PARAM_OUTER_EDGE_FADE) != 0 || number(p, PARAM_INNER_EDGE_FADE) != 0;
}

double polar_positions(const ParamValues& p, const RenderShape& s) {
    const int32_t blur_type = number(p, PARAM_BLUR_TYPE);
    if (!blurs(p) || (blur_type != BLUR_ZOOM && blur_type != BLUR_ROTATION)) {
        return 0.0;
    }
    const double angles = std::floor(360.0f / static_cast<float>(step_degrees(real(p, PARAM_QUALITY))));
    if (!(angles >= 1.0)) {
        return 0.0;
    }
    return angles * radius_count(p, s);
}

double estimate_render_work(const ParamValues& p, const RenderShape& s) {
    const double pixels = static_cast<double>(s.width) * s.height;
    double work = pixels * 10.0;
    if (!blurs(p)) {
        return work;
    }
    work += pixels * 100.0;  // unpack, masks, object sizes, length map, pack

    // The noise field: two draws per cell, when its grid fits the host's limit.
    if (number(p, PARAM_NOISE_TYPE) != NOISE_LAYER) {
        const double cell = static_cast<float>(real(p, PARAM_NOISE_THICKNESS)) * s.downsample;
        if (cell > 0.0) {
            const double cells = (s.height / cell + 3.0) * (s.width / cell + 3.0);
            if (cells * 4.0 <= static_cast<double>(s.max_handle_bytes)) {
                work += cells * 40.0;
            }
        }
    }

    const double positions = polar_positions(p, s);
    if (positions <= 0.0 || positions * 16.0 > static_cast<double>(s.max_handle_bytes)) {
        return work;  // no grid, or the host refuses its planes
    }
    const double size_bound = term_bound(number(p, PARAM_SIZE_VARIATION), 1.0);
    const double length_bound = size_bound * term_bound(number(p, PARAM_NOISE_VARIATION), s.noise_peak);

    double steps = 0.0;
    if (number(p, PARAM_BLUR_TYPE) == BLUR_ZOOM) {
        const double row = radius_count(p, s);
        const double ds = s.downsample;
        auto reach = [&](int32_t value, double capacity, double factor) {
            const double count = count_of(value, ds, capacity);
            return count == 0.0 ? 0.0 : std::min(count * factor, row);
        };
        steps = reach(number(p, PARAM_INNER_STRENGTH), kZoomSmear, length_bound) +
                reach(number(p, PARAM_OUTER_STRENGTH), kZoomSmear, length_bound) +
                reach(number(p, PARAM_INNER_EDGE_FADE), kZoomFade, size_bound) +
                reach(number(p, PARAM_OUTER_EDGE_FADE), kZoomFade, size_bound);
    } else {
        const double per_value = 0.2 / static_cast<float>(step_degrees(real(p, PARAM_QUALITY)));
        auto reach = [&](int32_t value, double capacity, double factor) {
            const double count = count_of(value, per_value, capacity);
            return count == 0.0 ? 0.0 : std::min(count * factor, kRingStepLimit);
        };
        steps = reach(number(p, PARAM_INNER_STRENGTH), kRotationSmear, length_bound) +
                reach(number(p, PARAM_OUTER_STRENGTH), kRotationSmear, length_bound) +
                reach(number(p, PARAM_INNER_EDGE_FADE), kRotationFade, size_bound) +
                reach(number(p, PARAM_OUTER_EDGE_FADE), kRotationFade, size_bound);
    }
    if (!(steps >= 0.0)) {
        steps = 2.0 * kRingStepLimit;
    }
    return work + positions * (40.0 + 2.0 * steps);
}

}  // namespace fuzzing
