// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "blur/rotation_blur.h"

#include <cstddef>

#include "blur/grid_samplers.h"
#include "blur/grid_samplers_wide.h"
#include "blur/polar_engine.h"
#include "blur/portable_math.h"

namespace {

struct Rings {
    using Blur = RotationBlur;
    static constexpr bool kRings = true;
    static constexpr PolarPlane kSamplePlanes[] = {PolarPlane::SOURCE, PolarPlane::LENGTH, PolarPlane::SIZE,
                                                   PolarPlane::EMIT, PolarPlane::ANGLE_TABLE};
    static constexpr PolarPlane kBlurPlanes[] = {PolarPlane::ACCUM, PolarPlane::PEAK, PolarPlane::ALPHA};

    static void set_counts(RotationBlur& rotation, const BlurInput& in) {
        const float step = rotation.frame.step_degrees;
        BlurFalloffs& t = rotation.falloffs;
        t.outer_count = rotation_count(in.outer_strength, step, ROTATION_SMEAR_CAPACITY);
        t.inner_count = rotation_count(in.inner_strength, step, ROTATION_SMEAR_CAPACITY);
        t.outer_fade_count = rotation_count(in.outer_edge_fade, step, ROTATION_FADE_CAPACITY);
        t.inner_fade_count = rotation_count(in.inner_edge_fade, step, ROTATION_FADE_CAPACITY);
    }

    // R rows (rings) of A angles.
    static PolarGrid grid(int angles, int radii) {
        PolarGrid g;
        g.rows = radii;
        g.length = angles;
        return g;
    }

    // Pass 1: the cosine and sine of every angle once, then the image
    // sampled at every (radius, angle) of the grid.
    template <typename Border>
    static void resample_to_polar(const RotationBlur& rotation, const ImagePlanes& image, const PolarGrid& grid,
                                  float* angle_table, bool wide) {
        const PolarFrame& f = rotation.frame;
        const int angles = grid.length;
        for (int a = 0; a < angles; ++a) {
            const float phi = static_cast<float>(a) * f.step_radians;
            angle_table[2 * a] = portable::cos(phi);
            angle_table[2 * a + 1] = portable::sin(phi);
        }
        // Dynamic: rings that lie mostly outside the image cost far less.
        for_rows_dynamic(grid.rows, rotation.thread_count, [&](int r) {
            const float rho = static_cast<float>(f.radius_min + r);
            const float rho_ratio = rho * f.ellipse_ratio;
            sample_polar_row<Border>(f, image, grid, grid.row_start(r), wide, [&](int a, float& u, float& v) {
                u = rho * angle_table[2 * a];
                v = rho_ratio * angle_table[2 * a + 1];
            });
        });
    }

    // Pass 5: a pixel's angle in columns.
    static float angular_index(const RotationBlur& rotation, float angle, int angles) {
        return reduce_angular_index(angle * rotation.step_inverse, angles);
    }

    static Rgba read_back(const PolarGrid& grid, int angles, float angular, float radial) {
        return sample_ring_grid(grid.source, angles, 4 * static_cast<std::ptrdiff_t>(angles), angular, radial);
    }

    static void read_back_8(const PolarGrid& grid, int angles, const float* angular, const float* radial,
                            float* out) {
        sample_ring_grid_8(grid.source, angles, 4 * static_cast<std::ptrdiff_t>(angles), angular, radial, out);
    }
};

}  // namespace

void init(RotationBlur& rotation) {
    rotation.frame.step_degrees = 0.2f;
    rotation.frame.step_radians = 0.0034906585f;
    rotation.step_inverse = 1.0f / rotation.frame.step_radians;
}

void set_step(RotationBlur& rotation, float quality_step) {
    set_step(rotation.frame, quality_step);
    rotation.step_inverse = 1.0f / rotation.frame.step_radians;
}

int rotation_count(int32_t value, float step_degrees, int capacity) {
    const double count = (0.2 / static_cast<double>(step_degrees)) * static_cast<double>(value);
    if (!(count > 0.0)) {
        return 0;
    }
    if (count >= static_cast<double>(capacity)) {
        return capacity;
    }
    return static_cast<int>(count);
}

PF_Err run(RotationBlur& rotation, const BlurInput& in) {
    return run_polar<Rings>(rotation, in);
}
