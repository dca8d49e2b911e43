// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "blur/polar_frame.h"

#include <cmath>

#include "blur/portable_math.h"

void set_step(PolarFrame& frame, float quality_step) {
    frame.step_degrees = quality_step > 0.0f ? quality_step : 0.2f;
    frame.step_radians =
        static_cast<float>(static_cast<double>(frame.step_degrees) * 3.14159265 * (1.0 / 180.0));
}

void set_ellipse(PolarFrame& frame, float ratio, float angle, float center_x, float center_y) {
    // The radius range covers the image only for ratios of at least 1; a
    // damaged project's ratio below 1, or one that is not a finite number, is
    // taken as 1 (a circle).
    frame.ellipse_ratio = ratio >= 1.0f && std::isfinite(ratio) ? ratio : 1.0f;
    frame.ellipse_angle = angle;
    frame.cos_angle = portable::cos(angle);
    frame.sin_angle = portable::sin(angle);
    frame.center_x = center_x;
    frame.center_y = center_y;
}

int64_t angle_count(const PolarFrame& frame) {
    const float count = 360.0f / frame.step_degrees;
    if (!(count >= 0.0f)) {
        return 0;
    }
    if (count >= static_cast<float>(ANGLE_COUNT_UNADDRESSABLE)) {
        return ANGLE_COUNT_UNADDRESSABLE;
    }
    return static_cast<int64_t>(count);
}

int64_t radius_count(const PolarFrame& frame) {
    return static_cast<int64_t>(frame.radius_max) - frame.radius_min + 1;
}

namespace {

// Distances along one axis from the center to the nearest point of [0, size]
// and an upper bound of the distance to every pixel.
void axis_reach(float center, int size, float& near_distance, float& far_distance) {
    if (center < 0.0f) {
        near_distance = -center;
        far_distance = static_cast<float>(size) - center;
    } else if (center >= static_cast<float>(size)) {
        near_distance = center - static_cast<float>(size);
        far_distance = center;
    } else {
        near_distance = 0.0f;
        far_distance = center > static_cast<float>(size / 2) ? center : static_cast<float>(size) - center;
    }
}

// Radii above this cannot be stepped through in int arithmetic.
constexpr float kLargestRadius = 1073741824.0f;  // 2^30

}  // namespace

bool radius_range(PolarFrame& frame, int width, int height) {
    float near_x = 0.0f;
    float far_x = 0.0f;
    float near_y = 0.0f;
    float far_y = 0.0f;
    axis_reach(frame.center_x, width, near_x, far_x);
    axis_reach(frame.center_y, height, near_y, far_y);
    float near_radius = std::floor(std::sqrt(near_x * near_x + near_y * near_y));
    float far_radius = std::floor(std::sqrt(far_x * far_x + far_y * far_y));

    // A NaN center leaves no distance to measure: the grid then shrinks to
    // the few positions around radius 0.
    if (far_radius != far_radius) {
        far_radius = 0.0f;
    }
    if (!(far_radius < kLargestRadius)) {
        return false;
    }
    if (!(near_radius <= far_radius)) {
        near_radius = far_radius;
    }
    // near / ratio never exceeds near for a ratio of at least 1; other
    // ratios (below 1, zero, negative, NaN) are kept within [0, near].
    float inner = near_radius / frame.ellipse_ratio;
    if (!(inner <= near_radius)) {
        inner = near_radius;
    }
    if (!(inner >= 0.0f)) {
        inner = 0.0f;
    }
    const int radius_min = static_cast<int>(inner) - 2;
    frame.radius_min = radius_min > 0 ? radius_min : 0;
    frame.radius_max = static_cast<int>(far_radius) + 2;
    return true;
}

bool polar_grid_addressable(int64_t angles, int64_t radii) {
    // Every index along an axis is exact in single precision (the samplers
    // and the reach of a smear step through them as floats), and the largest
    // plane (four floats per position) fits a signed 64-bit byte count.
    constexpr int64_t kLargestAxis = int64_t{1} << 24;
    if (angles <= 0 || radii <= 0 || angles > kLargestAxis || radii > kLargestAxis) {
        return false;
    }
    return angles * radii <= INT64_MAX / static_cast<int64_t>(4 * sizeof(float));
}

ImagePoint from_polar(const PolarFrame& frame, float radius, float angle) {
    const float u = radius * portable::cos(angle);
    const float v = radius * frame.ellipse_ratio * portable::sin(angle);
    return {frame.center_x + frame.cos_angle * u - frame.sin_angle * v,
            frame.center_y + frame.sin_angle * u + frame.cos_angle * v};
}

PolarPoint to_polar(const PolarFrame& frame, float x, float y) {
    const float dx = x - frame.center_x;
    const float dy = y - frame.center_y;
    const float u = frame.cos_angle * dx + frame.sin_angle * dy;
    const float v = (frame.cos_angle * dy - frame.sin_angle * dx) / frame.ellipse_ratio;
    const float radius = std::sqrt(u * u + v * v);
    float angle = portable::atan2(v, u);
    if (angle < 0.0f) {
        angle = static_cast<float>(static_cast<double>(angle) + 6.2831853);
    }
    return {radius, angle};
}
