// The five-pass engine of both blurs, over a polar grid whose rows are rays
// (zoom) or rings (rotation). The engine owns what the two share: the
// guards, the polar planes, the kernel choice, the stage timers and the
// passes. A geometry supplies only what differs:
//
//   struct Geometry {
//       using Blur = ...;                        // the blur's record
//       static constexpr bool kRings;            // rows wrap around
//       static constexpr PolarPlane kPlanes[];   // the planes, in allocation order
//       static void set_counts(Blur&, const BlurInput&);
//       static PolarGrid grid(int angles, int radii);  // rows and row length
//       template <typename Border>               // pass 1, with sample_polar_position
//       static void resample_to_polar(const Blur&, const ImagePlanes&, const PolarGrid&, float* angle_table);
//       static float angular_index(const Blur&, float angle, int angles);  // pass 5
//       static Rgba read_back(const PolarGrid&, int angles, float angular, float radial);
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
#include "blur/image_samplers.h"
#include "blur/parallel_rows.h"
#include "blur/polar_batch.h"
#include "blur/polar_frame.h"
#include "blur/polar_passes.h"
#include "blur/run_blur.h"
#include "hostapi/host_memory.h"
#include "hostapi/stage_times.h"

// Pass 1 for one grid position e: the image sampled where the polar offsets
// (u, v) from the center, turned by the ellipse's angle, lead.
template <typename Border>
inline void sample_polar_position(const PolarFrame& f, float u, float v, const ImagePlanes& image,
                                  const PolarGrid& grid, std::ptrdiff_t e) {
    const float x = f.center_x + f.cos_angle * u - f.sin_angle * v;
    const float y = f.center_y + f.sin_angle * u + f.cos_angle * v;
    sample_grid_position<Border>(image, x, y, grid.source + 4 * e, grid.emit + e, grid.length_factor + e,
                                 grid.size + e);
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

// Every image pixel's position on the grid as pass 5 reads it back:
// visit(x, y, angular index, radial index), the image rows shared among the
// threads.
template <typename Geometry, typename Visit>
void for_each_read_back(const typename Geometry::Blur& blur, const BlurInput& in, int angles, int radii,
                        Visit&& visit) {
    const PolarFrame& f = blur.frame;
    const int width = in.width;
    for_rows_static(in.height, blur.thread_count, [&](int y) {
        auto at = [&](int x, float radius, float angle) {
            visit(x, y, Geometry::angular_index(blur, angle, angles),
                  clamp_radial_index(radius - static_cast<float>(f.radius_min), radii));
        };
        int x = 0;
        for (; x + 4 <= width; x += 4) {
            const PolarBatch b = to_polar_4(f, x, y);
            for (int lane = 0; lane < 4; ++lane) {
                at(x + lane, b.radius[lane], b.angle[lane]);
            }
        }
        for (; x < width; ++x) {
            const PolarPoint p = to_polar(f, static_cast<float>(x), static_cast<float>(y));
            at(x, p.radius, p.angle);
        }
    });
}

template <typename Geometry, typename Border>
void run_passes(const typename Geometry::Blur& blur, const BlurInput& in, const PolarGrid& grid,
                float* angle_table, int angles, int radii) {
    const BlurKernels kernels = blur_kernels(in.kernel_limit);
    {
        StageTimer timer(Stage::RESAMPLE_TO_POLAR);
        Geometry::template resample_to_polar<Border>(blur, image_planes(in), grid, angle_table);
    }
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
                for_each_read_back<Geometry>(blur, in, angles, radii, [&](int, int, float angular, float radial) {
                    mark_read_position(plan.read, angles, angular, radial);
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
        for_each_read_back<Geometry>(blur, in, angles, radii, [&](int x, int y, float angular, float radial) {
            const Rgba value = Geometry::read_back(grid, angles, angular, radial);
            float* out = in.accum + (static_cast<std::ptrdiff_t>(y) * in.width + x) * 4;
            out[0] = value.r;
            out[1] = value.g;
            out[2] = value.b;
            out[3] = value.a;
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
        std::fill(in.accum, in.accum + static_cast<std::ptrdiff_t>(in.width) * in.height * 4, 0.0f);
        return PF_Err_NONE;
    }
    if (!polar_grid_addressable(angles, radii)) {
        return PF_Err_OUT_OF_MEMORY;
    }

    Planes planes;
    bool allocated = false;
    {
        StageTimer timer(Stage::POLAR_PLANES);
        allocated = allocate(planes, Geometry::kPlanes, in.in_data, angles, angles * radii);
    }
    if (!allocated) {
        release(planes, Geometry::kPlanes);
        return PF_Err_OUT_OF_MEMORY;
    }
    PolarGrid grid = Geometry::grid(static_cast<int>(angles), static_cast<int>(radii));
    grid.source = planes.source.data;
    grid.length_factor = planes.length.data;
    grid.size = planes.size.data;
    grid.alpha = planes.alpha.data;
    grid.emit = planes.emit.data;
    grid.accum = planes.accum.data;
    grid.peak = planes.peak.data;
    if (in.repeat_border) {
        run_passes<Geometry, RepeatBorder>(blur, in, grid, planes.angle_table.data, static_cast<int>(angles),
                                           static_cast<int>(radii));
    } else {
        run_passes<Geometry, ClipBorder>(blur, in, grid, planes.angle_table.data, static_cast<int>(angles),
                                         static_cast<int>(radii));
    }
    release(planes, Geometry::kPlanes);
    return PF_Err_NONE;
}
