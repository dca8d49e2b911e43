// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "blur/zoom_blur.h"

#include <cstddef>

#include "blur/grid_samplers.h"
#include "blur/grid_samplers_wide.h"
#include "blur/polar_engine.h"
#include "blur/portable_math.h"

namespace {

struct Rays {
    using Blur = ZoomBlur;
    static constexpr bool kRings = false;
    static constexpr PolarPlane kSamplePlanes[] = {PolarPlane::SOURCE, PolarPlane::LENGTH, PolarPlane::SIZE,
                                                   PolarPlane::EMIT};
    static constexpr PolarPlane kBlurPlanes[] = {PolarPlane::ACCUM, PolarPlane::PEAK, PolarPlane::ALPHA};

    static void set_counts(ZoomBlur& zoom, const BlurInput& in) {
        BlurFalloffs& t = zoom.falloffs;
        t.outer_count = zoom_count(in.outer_strength, in.downsample, ZOOM_SMEAR_CAPACITY);
        t.inner_count = zoom_count(in.inner_strength, in.downsample, ZOOM_SMEAR_CAPACITY);
        t.outer_fade_count = zoom_count(in.outer_edge_fade, in.downsample, ZOOM_FADE_CAPACITY);
        t.inner_fade_count = zoom_count(in.inner_edge_fade, in.downsample, ZOOM_FADE_CAPACITY);
    }

    // A rows (angles) of R radii.
    static PolarGrid grid(int angles, int radii) {
        PolarGrid g;
        g.rows = angles;
        g.length = radii;
        return g;
    }

    // Pass 1: the image sampled at every (angle, radius) of the grid.
    template <typename Border>
    static void resample_to_polar(const ZoomBlur& zoom, const ImagePlanes& image, const PolarGrid& grid, float*,
                                  bool wide) {
        const PolarFrame& f = zoom.frame;
        for_rows_static(grid.rows, zoom.thread_count, [&](int a) {
            const float phi = static_cast<float>(a) * f.step_radians;
            const float c = portable::cos(phi);
            const float d = portable::sin(phi) * f.ellipse_ratio;
            sample_polar_row<Border>(f, image, grid, grid.row_start(a), wide, [&](int r, float& u, float& v) {
                const float rho = static_cast<float>(f.radius_min + r);
                u = rho * c;
                v = rho * d;
            });
        });
    }

    // Pass 5: a pixel's angle in rows.
    static float angular_index(const ZoomBlur& zoom, float angle, int angles) {
        return reduce_angular_index(angle / zoom.frame.step_radians, angles);
    }

    static Rgba read_back(const PolarGrid& grid, int angles, float angular, float radial) {
        return sample_ray_grid(grid.source, angles, 4 * static_cast<std::ptrdiff_t>(grid.length), radial, angular);
    }

    static void read_back_8(const PolarGrid& grid, int angles, const float* angular, const float* radial,
                            float* out) {
        sample_ray_grid_8(grid.source, angles, 4 * static_cast<std::ptrdiff_t>(grid.length), radial, angular, out);
    }
};

}  // namespace

void init(ZoomBlur& zoom) {
    zoom.frame.step_degrees = 0.2f;
    zoom.frame.step_radians = 0.0034906585f;
}

void set_step(ZoomBlur& zoom, float quality_step) {
    set_step(zoom.frame, quality_step);
}

int zoom_count(int32_t value, float downsample, int capacity) {
    const float count = static_cast<float>(value) * downsample;
    if (!(count > 0.0f)) {
        return 0;
    }
    if (count >= static_cast<float>(capacity)) {
        return capacity;
    }
    return static_cast<int>(count);
}

PF_Err run(ZoomBlur& zoom, const BlurInput& in) {
    return run_polar<Rays>(zoom, in);
}
