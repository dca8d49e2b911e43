// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// The elliptical polar frame around the Center that both blurs work on:
// angular step, radius range, ellipse, and the mapping between image
// positions and (radius, angle) in both directions.
#pragma once

#include <cstdint>

struct PolarFrame {
    float step_degrees = 0.2f;
    float step_radians = 0.0034906585f;
    int radius_min = 0;  // radius of the first radial position, whole pixels
    int radius_max = 0;  // radius of the last radial position
    float ellipse_ratio = 1.0f;
    float ellipse_angle = 0.0f;  // radians
    float cos_angle = 1.0f;
    float sin_angle = 0.0f;
    float center_x = 0.0f;  // input-world pixels
    float center_y = 0.0f;
};

struct PolarPoint {
    float radius;
    float angle;  // [0, 2π)
};

struct ImagePoint {
    float x;
    float y;
};

// Angular step from the sampling step along the blur path; 0.2 degrees when
// the step is not above 0.
void set_step(PolarFrame& frame, float quality_step);

// Copies the ellipse and the center and forms the ellipse's cosine and sine.
// A ratio below 1 or not finite is taken as 1.
void set_ellipse(PolarFrame& frame, float ratio, float angle, float center_x, float center_y);

// A = ⌊360 / step_degrees⌋ in single precision. Steps so small that A does
// not fit 32 bits give ANGLE_COUNT_UNADDRESSABLE.
inline constexpr int64_t ANGLE_COUNT_UNADDRESSABLE = int64_t{1} << 31;
int64_t angle_count(const PolarFrame& frame);

// R = radius_max − radius_min + 1.
int64_t radius_count(const PolarFrame& frame);

// Radius range that covers every pixel of a width × height image. Returns
// false, leaving the frame unchanged, when the radii do not fit the grid's
// integer arithmetic (a center hundreds of millions of pixels away).
bool radius_range(PolarFrame& frame, int width, int height);

// Whether an angle_count × radius_count grid of RGBA floats can be addressed:
// at most 2^24 positions along each axis.
bool polar_grid_addressable(int64_t angle_count, int64_t radius_count);

ImagePoint from_polar(const PolarFrame& frame, float radius, float angle);
PolarPoint to_polar(const PolarFrame& frame, float x, float y);

// An angular index in [0, A): one reduction by A as the frame's angles reach
// up to 360 degrees; anything still outside (possible only for a NaN
// position) becomes 0.
inline float reduce_angular_index(float index, int angle_count) {
    if (index >= static_cast<float>(angle_count)) {
        index -= static_cast<float>(angle_count);
    }
    if (!(index >= 0.0f && index < static_cast<float>(angle_count))) {
        return 0.0f;
    }
    return index;
}

// A radial index whose next position is still inside a grid of radius_count
// positions. Within the frame's radius range nothing changes; positions
// outside it (an Ellipse Ratio below 1, a NaN position) take the nearest
// usable position.
inline float clamp_radial_index(float index, int radius_count) {
    const float last = static_cast<float>(radius_count - 2);
    if (!(index >= 0.0f)) {
        return 0.0f;
    }
    return index > last ? last : index;
}
