#include "blur/zoom_blur.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "blur/falloff.h"
#include "blur/grid_position.h"
#include "blur/grid_samplers.h"
#include "blur/parallel_rows.h"
#include "blur/polar_batch.h"
#include "blur/portable_math.h"
#include "blur/row_kernels.h"
#include "host/host_memory.h"
#include "render/render_context.h"
#include "render/stage_times.h"

namespace {

// The polar planes of one run, allocated and released in this order.
struct ZoomPlanes {
    HostBuffer<float> accum;
    HostBuffer<float> peak;
    HostBuffer<float> source;
    HostBuffer<float> length;
    HostBuffer<float> size;
    HostBuffer<float> alpha;
    HostBuffer<uint8_t> emit;
};

bool allocate(ZoomPlanes& planes, PF_InData* in_data, int64_t positions) {
    return planes.accum.allocate(in_data, 4 * positions) &&
           planes.peak.allocate(in_data, positions) &&
           planes.source.allocate(in_data, 4 * positions) &&
           planes.length.allocate(in_data, positions) &&
           planes.size.allocate(in_data, positions) &&
           planes.alpha.allocate(in_data, positions) &&
           planes.emit.allocate(in_data, positions);
}

void release(ZoomPlanes& planes) {
    planes.accum.release();
    planes.peak.release();
    planes.source.release();
    planes.length.release();
    planes.size.release();
    planes.alpha.release();
    planes.emit.release();
}

void attach(ZoomBlur& zoom, const ZoomPlanes& planes) {
    zoom.polar_accum = planes.accum.data;
    zoom.polar_peak = planes.peak.data;
    zoom.polar_source = planes.source.data;
    zoom.polar_length = planes.length.data;
    zoom.polar_size = planes.size.data;
    zoom.polar_alpha = planes.alpha.data;
}

void detach(ZoomBlur& zoom) {
    zoom.polar_accum = zoom.polar_peak = zoom.polar_source = nullptr;
    zoom.polar_length = zoom.polar_size = zoom.polar_alpha = nullptr;
}

// Pass 1: the image sampled at every (angle, radius) of the grid.
template <typename Border>
void resample_to_polar(const ZoomBlur& zoom, const ImagePlanes& image, uint8_t* polar_emit,
                       int angles, int radii) {
    const PolarFrame& f = zoom.frame;
    for_rows_static(angles, zoom.thread_count, [&](int a) {
        const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(a) * radii;
        const float phi = static_cast<float>(a) * f.step_radians;
        const float c = portable::cos(phi);
        const float d = portable::sin(phi) * f.ellipse_ratio;
        for (int r = 0; r < radii; ++r) {
            const float rho = static_cast<float>(f.radius_min + r);
            const float u = rho * c;
            const float v = rho * d;
            const float x = f.center_x + f.cos_angle * u - f.sin_angle * v;
            const float y = f.center_y + f.sin_angle * u + f.cos_angle * v;
            const std::ptrdiff_t e = row + r;
            sample_grid_position<Border>(image, x, y, zoom.polar_source + 4 * e, polar_emit + e,
                                         zoom.polar_length + e, zoom.polar_size + e);
        }
    });
}

// Pass 2: the Outer Edge Fade looks towards the center, the Inner Edge Fade away from it.
void fade_edges(const ZoomBlur& zoom, int angles, int radii) {
    const RowFalloffs fade{zoom.outer_fade_weights, zoom.outer_fade_count, zoom.inner_fade_weights,
                           zoom.inner_fade_count};
    for_rows_dynamic(angles, zoom.thread_count, [&](int a) {
        const std::ptrdiff_t e = static_cast<std::ptrdiff_t>(a) * radii;
        fade_ray(zoom.polar_source + 4 * e, zoom.polar_size + e, radii, fade, zoom.polar_accum + 4 * e,
                 zoom.polar_peak + e, zoom.polar_alpha + e);
    });
}

// Pass 3: the Inner Blur smears towards the center, the Outer Blur away from it.
void smear(const ZoomBlur& zoom, const uint8_t* polar_emit, int angles, int radii) {
    const RowFalloffs spread{zoom.inner_weights, zoom.inner_count, zoom.outer_weights,
                             zoom.outer_count};
    for_rows_dynamic(angles, zoom.thread_count, [&](int a) {
        const std::ptrdiff_t e = static_cast<std::ptrdiff_t>(a) * radii;
        smear_ray(zoom.polar_source + 4 * e, polar_emit + e, zoom.polar_alpha + e,
                  zoom.polar_length + e, radii, spread, zoom.polar_accum + 4 * e, zoom.polar_peak + e);
    });
}

// Pass 4.
void resolve(const ZoomBlur& zoom, int angles, int radii) {
    for_rows_static(angles, zoom.thread_count, [&](int a) {
        const std::ptrdiff_t e = static_cast<std::ptrdiff_t>(a) * radii;
        resolve_row(zoom.polar_source + 4 * e, zoom.polar_accum + 4 * e, zoom.polar_peak + e, radii);
    });
}

// Pass 5: every image pixel read back from the grid.
void resample_to_image(const ZoomBlur& zoom, const RenderContext& ctx, int angles, int radii) {
    const PolarFrame& f = zoom.frame;
    const int width = ctx.input->width;
    const std::ptrdiff_t stride = 4 * static_cast<std::ptrdiff_t>(radii);
    for_rows_static(ctx.input->height, zoom.thread_count, [&](int y) {
        float* out = ctx.accum + static_cast<std::ptrdiff_t>(y) * width * 4;
        auto write = [&](int x, float radius, float angle) {
            const float angular = reduce_angular_index(angle / f.step_radians, angles);
            const float radial = clamp_radial_index(radius - static_cast<float>(f.radius_min), radii);
            const Rgba value = sample_ray_grid(zoom.polar_source, angles, stride, radial, angular);
            out[4 * x] = value.r;
            out[4 * x + 1] = value.g;
            out[4 * x + 2] = value.b;
            out[4 * x + 3] = value.a;
        };
        int x = 0;
        for (; x + 4 <= width; x += 4) {
            const PolarBatch b = to_polar_4(f, x, y);
            for (int lane = 0; lane < 4; ++lane) {
                write(x + lane, b.radius[lane], b.angle[lane]);
            }
        }
        for (; x < width; ++x) {
            const PolarPoint p = to_polar(f, static_cast<float>(x), static_cast<float>(y));
            write(x, p.radius, p.angle);
        }
    });
}

template <typename Border>
void run_passes(const ZoomBlur& zoom, const RenderContext& ctx, uint8_t* polar_emit, int angles,
                int radii) {
    {
        StageTimer timer(Stage::RESAMPLE_TO_POLAR);
        resample_to_polar<Border>(zoom, image_planes(ctx), polar_emit, angles, radii);
    }
    {
        StageTimer timer(Stage::FADE_EDGES);
        fade_edges(zoom, angles, radii);
    }
    {
        StageTimer timer(Stage::SMEAR);
        smear(zoom, polar_emit, angles, radii);
    }
    {
        StageTimer timer(Stage::RESOLVE);
        resolve(zoom, angles, radii);
    }
    {
        StageTimer timer(Stage::RESAMPLE_TO_IMAGE);
        resample_to_image(zoom, ctx, angles, radii);
    }
}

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

PF_Err run(ZoomBlur& zoom, const RenderContext& ctx) {
    zoom.thread_count = blur_thread_count();
    set_ellipse(zoom.frame, ctx.ellipse_ratio, ctx.ellipse_angle, ctx.center_x, ctx.center_y);

    zoom.outer_count = zoom_count(ctx.outer_strength, ctx.downsample, ZOOM_SMEAR_CAPACITY);
    zoom.inner_count = zoom_count(ctx.inner_strength, ctx.downsample, ZOOM_SMEAR_CAPACITY);
    zoom.outer_fade_count = zoom_count(ctx.outer_edge_fade, ctx.downsample, ZOOM_FADE_CAPACITY);
    zoom.inner_fade_count = zoom_count(ctx.inner_edge_fade, ctx.downsample, ZOOM_FADE_CAPACITY);
    build_falloff_with_guard(zoom.outer_weights, zoom.outer_count);
    build_falloff_with_guard(zoom.inner_weights, zoom.inner_count);
    build_falloff_with_guard(zoom.outer_fade_weights, zoom.outer_fade_count);
    build_falloff_with_guard(zoom.inner_fade_weights, zoom.inner_fade_count);

    const int width = ctx.input->width;
    const int height = ctx.input->height;
    if (width <= 0 || height <= 0) {
        return PF_Err_NONE;
    }
    if (!radius_range(zoom.frame, width, height)) {
        return PF_Err_OUT_OF_MEMORY;
    }
    const int64_t angles = angle_count(zoom.frame);
    const int64_t radii = radius_count(zoom.frame);
    if (angles == 0) {
        // An angular step above 360 degrees leaves no ray to sample.
        std::fill(ctx.accum, ctx.accum + static_cast<std::ptrdiff_t>(width) * height * 4, 0.0f);
        return PF_Err_NONE;
    }
    if (!polar_grid_addressable(angles, radii)) {
        return PF_Err_OUT_OF_MEMORY;
    }

    ZoomPlanes planes;
    bool allocated = false;
    {
        StageTimer timer(Stage::POLAR_PLANES);
        allocated = allocate(planes, ctx.in_data, angles * radii);
    }
    if (!allocated) {
        release(planes);
        return PF_Err_OUT_OF_MEMORY;
    }
    attach(zoom, planes);
    if (ctx.repeat_border) {
        run_passes<RepeatBorder>(zoom, ctx, planes.emit.data, static_cast<int>(angles),
                                 static_cast<int>(radii));
    } else {
        run_passes<ClipBorder>(zoom, ctx, planes.emit.data, static_cast<int>(angles),
                               static_cast<int>(radii));
    }
    detach(zoom);
    release(planes);
    return PF_Err_NONE;
}
