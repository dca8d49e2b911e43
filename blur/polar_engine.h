// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// The five-pass engine of both blurs, over a polar grid whose rows are rays
// (zoom) or rings (rotation). The engine owns what the two share: the
// guards, the polar planes, the kernel choice, the stage timers and the
// passes. A geometry supplies only what differs:
//
//   struct Geometry {
//       using Blur = ...;                        // the blur's record
//       static constexpr bool kRings;            // rows wrap around
//       static constexpr PolarPlane kSamplePlanes[];  // pass 1's planes, in allocation order
//       static constexpr PolarPlane kBlurPlanes[];    // those passes 2 to 4 add, in allocation order
//       static void set_counts(Blur&, const BlurInput&);
//       static PolarGrid grid(int angles, int radii);  // rows and row length
//       template <typename Border>               // pass 1, rows by sample_polar_row
//       static void resample_to_polar(const Blur&, const ImagePlanes&, const PolarGrid&, float* angle_table,
//                                     bool wide);
//       static float angular_index(const Blur&, float angle, int angles);  // pass 5
//       static Rgba read_back(const PolarGrid&, int angles, float angular, float radial);
//       static void read_back_8(const PolarGrid&, int angles, const float* angular, const float* radial,
//                               float* out);  // eight pixels at once, AVX2
//   };
//
// The engine is included by the two geometries' files only.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "blur/cpu_kernels.h"
#include "blur/falloff.h"
#include "blur/grid_position.h"
#include "blur/grid_position_wide.h"
#include "blur/image_samplers.h"
#include "blur/parallel_rows.h"
#include "blur/polar_batch.h"
#include "blur/polar_batch_wide.h"
#include "blur/polar_frame.h"
#include "blur/polar_passes.h"
#include "blur/run_blur.h"
#include "hostapi/host_memory.h"
#include "hostapi/stage_times.h"

// Pass 1 along the grid row that starts at position `row`: position i is
// the image sampled where the polar offsets offsets(i, u, v) from the
// center, turned by the ellipse's angle, lead; eight positions at a time
// where `wide`.
template <typename Border, typename Offsets>
inline void sample_polar_row(const PolarFrame& f, const ImagePlanes& image, const PolarGrid& grid,
                             std::ptrdiff_t row, bool wide, Offsets&& offsets) {
    sample_grid_row<Border>(
        wide, image, grid.length,
        [&](int i, float& x, float& y) {
            float u;
            float v;
            offsets(i, u, v);
            x = f.center_x + f.cos_angle * u - f.sin_angle * v;
            y = f.center_y + f.sin_angle * u + f.cos_angle * v;
        },
        grid.source + 4 * row, grid.emit + row, grid.length_factor + row, grid.size + row);
}

// The polar planes a run takes from the host.
enum class PolarPlane { ACCUM, PEAK, SOURCE, LENGTH, SIZE, ALPHA, EMIT, ANGLE_TABLE };

namespace polar_engine_detail {

struct Planes {
    HostBuffer<float> accum, peak, source, length, size, alpha;
    HostBuffer<uint8_t> emit;
    HostBuffer<float> angle_table;  // rings: the cosine and sine of every angular index
};

// use(buffer, elements per grid position, elements per angle) for one plane.
template <typename Use>
bool with_plane(Planes& p, PolarPlane plane, Use&& use) {
    switch (plane) {
        case PolarPlane::ACCUM: return use(p.accum, 4, 0);
        case PolarPlane::PEAK: return use(p.peak, 1, 0);
        case PolarPlane::SOURCE: return use(p.source, 4, 0);
        case PolarPlane::LENGTH: return use(p.length, 1, 0);
        case PolarPlane::SIZE: return use(p.size, 1, 0);
        case PolarPlane::ALPHA: return use(p.alpha, 1, 0);
        case PolarPlane::EMIT: return use(p.emit, 1, 0);
        case PolarPlane::ANGLE_TABLE: return use(p.angle_table, 0, 2);
    }
    return false;
}

template <std::size_t N>
bool allocate(Planes& p, const PolarPlane (&order)[N], PF_InData* in_data, int64_t angles, int64_t positions) {
    for (const PolarPlane plane : order) {
        const bool allocated = with_plane(p, plane, [&](auto& buffer, int64_t per_position, int64_t per_angle) {
            return buffer.allocate(in_data, per_position * positions + per_angle * angles);
        });
        if (!allocated) {
            return false;
        }
    }
    return true;
}

// In allocation order; the buffers' own guards cover exceptions.
template <std::size_t N>
void release(Planes& p, const PolarPlane (&order)[N]) {
    for (const PolarPlane plane : order) {
        with_plane(p, plane, [](auto& buffer, int64_t, int64_t) {
            buffer.release();
            return true;
        });
    }
}

inline RowFalloffs fade_falloffs(const BlurFalloffs& t) {
    // The Outer Edge Fade looks towards lower indices (the center, falling
    // angles), the Inner Edge Fade towards higher ones.
    return {t.outer_fade_weights.data(), t.outer_fade_count, t.inner_fade_weights.data(), t.inner_fade_count};
}

inline RowFalloffs smear_falloffs(const BlurFalloffs& t) {
    // The Inner Blur smears towards lower indices, the Outer Blur towards higher ones.
    return {t.inner_weights.data(), t.inner_count, t.outer_weights.data(), t.outer_count};
}

// Every image pixel's position on the grid as pass 5 reads it back, eight
// pixels of a row at a time: visit(x, y, n, angular indices, radial indices)
// for the n ≤ 8 pixels from (x, y), n = 8 but at a row's end; the polar
// positions eight at once where `wide`. The image rows are shared among
// the threads.
template <typename Geometry, typename Visit>
void for_each_read_back(const typename Geometry::Blur& blur, const BlurInput& in, int angles, int radii, bool wide,
                        Visit&& visit) {
    const PolarFrame& f = blur.frame;
    const int width = in.width;
    for_rows_static(in.height, blur.thread_count, [&](int y) {
        float angular[8];
        float radial[8];
        auto at = [&](int lane, float radius, float angle) {
            angular[lane] = Geometry::angular_index(blur, angle, angles);
            radial[lane] = clamp_radial_index(radius - static_cast<float>(f.radius_min), radii);
        };
        for (int x = 0; x < width; x += 8) {
            const int n = width - x < 8 ? width - x : 8;
            int lane = 0;
            if (wide && n == 8) {
                const PolarBatch8 b = to_polar_8(f, x, y);
                for (; lane < 8; ++lane) {
                    at(lane, b.radius[lane], b.angle[lane]);
                }
            }
            for (; lane + 4 <= n; lane += 4) {
                const PolarBatch b = to_polar_4(f, x + lane, y);
                for (int k = 0; k < 4; ++k) {
                    at(lane + k, b.radius[k], b.angle[k]);
                }
            }
            for (; lane < n; ++lane) {
                const PolarPoint p = to_polar(f, static_cast<float>(x + lane), static_cast<float>(y));
                at(lane, p.radius, p.angle);
            }
            visit(x, y, n, angular, radial);
        }
    });
}

// Pass 1.
template <typename Geometry, typename Border>
void resample(const typename Geometry::Blur& blur, const BlurInput& in, const PolarGrid& grid, float* angle_table) {
    const BlurKernels kernels = blur_kernels(in.kernel_limit);
    StageTimer timer(Stage::RESAMPLE_TO_POLAR);
    const ImagePlanes image = image_planes(in);
    const bool wide = kernels.eight_lanes && grid_positions_wide_fit(image);
    Geometry::template resample_to_polar<Border>(blur, image, grid, angle_table, wide);
}

// Passes 2 to 5.
template <typename Geometry>
void run_passes(const typename Geometry::Blur& blur, const BlurInput& in, const PolarGrid& grid, int angles,
                int radii) {
    const BlurKernels kernels = blur_kernels(in.kernel_limit);
    {
        StageTimer timer(Stage::FADE_EDGES);
        fade_edges(grid, Geometry::kRings, fade_falloffs(blur.falloffs), kernels, blur.thread_count);
    }
    {
        StageTimer timer(Stage::SMEAR);
        const RowFalloffs spread = smear_falloffs(blur.falloffs);
        if constexpr (Geometry::kRings) {
            RingSmearPlan plan = plan_ring_smear(grid, spread, kernels, blur.thread_count);
            if (plan.any_held() && make_read_positions(grid, plan.read)) {
                for_each_read_back<Geometry>(blur, in, angles, radii, kernels.eight_lanes,
                                             [&](int, int, int n, const float* angular, const float* radial) {
                                                 for (int i = 0; i < n; ++i) {
                                                     mark_read_position(plan.read, angles, angular[i], radial[i]);
                                                 }
                                             });
            }
            smear_rings(grid, spread, kernels, plan, blur.thread_count);
        } else {
            smear_rays(grid, spread, kernels, blur.thread_count);
        }
    }
    {
        StageTimer timer(Stage::RESOLVE);
        resolve(grid, blur.thread_count);
    }
    {
        StageTimer timer(Stage::RESAMPLE_TO_IMAGE);
        const bool wide = kernels.eight_lanes;
        static_assert(kSinkPixels == 8);
        for_each_read_back<Geometry>(blur, in, angles, radii, wide,
                                     [&](int x, int y, int n, const float* angular, const float* radial) {
            float pixels[4 * kSinkPixels];
            float* out = in.accum != nullptr ? in.accum + (static_cast<std::ptrdiff_t>(y) * in.width + x) * 4
                                             : pixels;
            if (wide && n == 8) {
                Geometry::read_back_8(grid, angles, angular, radial, out);
            } else {
                for (int i = 0; i < n; ++i) {
                    const Rgba value = Geometry::read_back(grid, angles, angular[i], radial[i]);
                    out[4 * i + 0] = value.r;
                    out[4 * i + 1] = value.g;
                    out[4 * i + 2] = value.b;
                    out[4 * i + 3] = value.a;
                }
            }
            if (in.accum == nullptr) {
                in.sink(in.sink_target, x, y, n, pixels);
            }
        });
    }
}

}  // namespace polar_engine_detail

// The whole blur from in.source (and length_map, size_map) into every pixel
// of in.accum; see run_blur for what it returns.
template <typename Geometry>
PF_Err run_polar(typename Geometry::Blur& blur, const BlurInput& in) {
    using namespace polar_engine_detail;
    blur.thread_count = blur_thread_count();
    set_ellipse(blur.frame, in.ellipse_ratio, in.ellipse_angle, in.center_x, in.center_y);
    Geometry::set_counts(blur, in);
    BlurFalloffs& t = blur.falloffs;
    build_falloff_with_guard(t.outer_weights.data(), t.outer_count);
    build_falloff_with_guard(t.inner_weights.data(), t.inner_count);
    build_falloff_with_guard(t.outer_fade_weights.data(), t.outer_fade_count);
    build_falloff_with_guard(t.inner_fade_weights.data(), t.inner_fade_count);

    if (in.width <= 0 || in.height <= 0) {
        return PF_Err_NONE;
    }
    if (!radius_range(blur.frame, in.width, in.height)) {
        return PF_Err_OUT_OF_MEMORY;
    }
    const int64_t angles = angle_count(blur.frame);
    const int64_t radii = radius_count(blur.frame);
    if (angles == 0) {
        // An angular step above 360 degrees leaves no angle to sample.
        if (in.accum != nullptr) {
            std::fill(in.accum, in.accum + static_cast<std::ptrdiff_t>(in.width) * in.height * 4, 0.0f);
        } else {
            sink_zeros(in);
        }
        return PF_Err_NONE;
    }
    if (!polar_grid_addressable(angles, radii)) {
        return PF_Err_OUT_OF_MEMORY;
    }

    // The planes pass 1 fills, then, once the image planes are given back,
    // those the later passes add: the image planes and the accumulation
    // planes are never held at once.
    Planes planes;
    const auto give_back = [&] {
        release(planes, Geometry::kSamplePlanes);
        release(planes, Geometry::kBlurPlanes);
    };
    bool allocated = false;
    {
        StageTimer timer(Stage::POLAR_PLANES);
        allocated = allocate(planes, Geometry::kSamplePlanes, in.in_data, angles, angles * radii);
    }
    if (!allocated) {
        give_back();
        return PF_Err_OUT_OF_MEMORY;
    }
    PolarGrid grid = Geometry::grid(static_cast<int>(angles), static_cast<int>(radii));
    grid.source = planes.source.data;
    grid.length_factor = planes.length.data;
    grid.size = planes.size.data;
    grid.emit = planes.emit.data;
    if (in.repeat_border) {
        resample<Geometry, RepeatBorder>(blur, in, grid, planes.angle_table.data);
    } else {
        resample<Geometry, ClipBorder>(blur, in, grid, planes.angle_table.data);
    }
    if (in.image_read != nullptr) {
        in.image_read(in.image_read_target);
    }
    {
        StageTimer timer(Stage::POLAR_PLANES);
        allocated = allocate(planes, Geometry::kBlurPlanes, in.in_data, angles, angles * radii);
    }
    if (!allocated) {
        give_back();
        return PF_Err_OUT_OF_MEMORY;
    }
    grid.alpha = planes.alpha.data;
    grid.accum = planes.accum.data;
    grid.peak = planes.peak.data;
    run_passes<Geometry>(blur, in, grid, static_cast<int>(angles), static_cast<int>(radii));
    give_back();
    return PF_Err_NONE;
}
