#include "blur/rotation_blur.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <memory>
#include <new>

#include <omp.h>

#include "blur/falloff.h"
#include "blur/grid_position.h"
#include "blur/grid_samplers.h"
#include "blur/parallel_rows.h"
#include "blur/polar_batch.h"
#include "blur/portable_math.h"
#include "blur/ring_fade_wide.h"
#include "blur/ring_smear_by_targets.h"
#include "blur/row_kernels.h"
#include "host/host_memory.h"
#include "render/render_context.h"
#include "render/stage_times.h"

namespace {

// The polar planes and the angle table of one run, allocated and released
// in this order.
struct RotationPlanes {
    HostBuffer<float> accum;
    HostBuffer<float> peak;
    HostBuffer<float> source;
    HostBuffer<float> length;
    HostBuffer<float> alpha;
    HostBuffer<float> size;
    HostBuffer<uint8_t> emit;
    HostBuffer<float> angle_table;  // cos, sin of every angular index
};

bool allocate(RotationPlanes& planes, PF_InData* in_data, int64_t angles, int64_t positions) {
    return planes.accum.allocate(in_data, 4 * positions) &&
           planes.peak.allocate(in_data, positions) &&
           planes.source.allocate(in_data, 4 * positions) &&
           planes.length.allocate(in_data, positions) &&
           planes.alpha.allocate(in_data, positions) &&
           planes.size.allocate(in_data, positions) &&
           planes.emit.allocate(in_data, positions) &&
           planes.angle_table.allocate(in_data, 2 * angles);
}

void release(RotationPlanes& planes) {
    planes.accum.release();
    planes.peak.release();
    planes.source.release();
    planes.length.release();
    planes.alpha.release();
    planes.size.release();
    planes.emit.release();
    planes.angle_table.release();
}

void attach(RotationBlur& rotation, const RotationPlanes& planes) {
    rotation.polar_accum = planes.accum.data;
    rotation.polar_peak = planes.peak.data;
    rotation.polar_source = planes.source.data;
    rotation.polar_length = planes.length.data;
    rotation.polar_alpha = planes.alpha.data;
    rotation.polar_size = planes.size.data;
}

void detach(RotationBlur& rotation) {
    rotation.polar_accum = rotation.polar_peak = rotation.polar_source = nullptr;
    rotation.polar_length = rotation.polar_alpha = rotation.polar_size = nullptr;
}

void fill_angle_table(float* table, const PolarFrame& f, int angles) {
    for (int a = 0; a < angles; ++a) {
        const float phi = static_cast<float>(a) * f.step_radians;
        table[2 * a] = portable::cos(phi);
        table[2 * a + 1] = portable::sin(phi);
    }
}

// Pass 1: the image sampled at every (radius, angle) of the grid.
template <typename Border>
void resample_to_polar(const RotationBlur& rotation, const ImagePlanes& image,
                       const float* angle_table, uint8_t* polar_emit, int radii, int angles) {
    const PolarFrame& f = rotation.frame;
    // Dynamic: rings that lie mostly outside the image cost far less.
    for_rows_dynamic(radii, rotation.thread_count, [&](int r) {
        const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(r) * angles;
        const float rho = static_cast<float>(f.radius_min + r);
        const float rho_ratio = rho * f.ellipse_ratio;
        for (int a = 0; a < angles; ++a) {
            const float u = rho * angle_table[2 * a];
            const float v = rho_ratio * angle_table[2 * a + 1];
            const float x = f.center_x + f.cos_angle * u - f.sin_angle * v;
            const float y = f.center_y + f.sin_angle * u + f.cos_angle * v;
            const std::ptrdiff_t e = row + a;
            sample_grid_position<Border>(image, x, y, rotation.polar_source + 4 * e, polar_emit + e,
                                         rotation.polar_length + e, rotation.polar_size + e);
        }
    });
}

// Pass 2: the Outer Edge Fade looks towards falling angles, the Inner Edge
// Fade towards growing ones, around the ring.
void fade_edges(const RotationBlur& rotation, int radii, int angles) {
    const RowFalloffs fade{rotation.outer_fade_weights.get(), rotation.outer_fade_count,
                           rotation.inner_fade_weights.get(), rotation.inner_fade_count};
    // Scratch for the wide kernel, one ring's worth per thread; without it
    // (or the processor's support) every ring takes the plain loop.
    const int64_t per_thread = ring_fade_scratch_floats(angles, fade);
    std::unique_ptr<float[]> scratch;
    if (ring_fade_wide_available()) {
        scratch.reset(new (std::nothrow) float[static_cast<std::size_t>(rotation.thread_count * per_thread)]);
    }
    for_rows_dynamic(radii, rotation.thread_count, [&](int r) {
        const std::ptrdiff_t e = static_cast<std::ptrdiff_t>(r) * angles;
        const float* source = rotation.polar_source + 4 * e;
        const float* size = rotation.polar_size + e;
        float* accum = rotation.polar_accum + 4 * e;
        float* peak = rotation.polar_peak + e;
        float* alpha = rotation.polar_alpha + e;
        if (scratch) {
            fade_ring_wide(source, size, angles, fade, scratch.get() + omp_get_thread_num() * per_thread, accum, peak,
                           alpha);
        } else {
            fade_ring(source, size, angles, fade, accum, peak, alpha);
        }
    });
}

// Every image pixel's position on the grid as pass 5 reads it back:
// visit(x, y, angular index, radial index), rows of pixels shared among the
// threads.
template <typename Visit>
void for_each_read_back(const RotationBlur& rotation, const RenderContext& ctx, int radii, int angles,
                        Visit&& visit) {
    const PolarFrame& f = rotation.frame;
    const int width = ctx.input->width;
    for_rows_static(ctx.input->height, rotation.thread_count, [&](int y) {
        auto at = [&](int x, float radius, float angle) {
            visit(x, y, reduce_angular_index(angle * rotation.step_inverse, angles),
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

// The grid positions that pass 5 reads (the four around each pixel's
// position), one bit per position, each ring in words of 64 angles. Others
// never reach the image, so their smear can be left out.
struct ReadPositions {
    std::unique_ptr<uint64_t[]> bits;
    int words_per_ring = 0;
};

bool mark_read_positions(const RotationBlur& rotation, const RenderContext& ctx, int radii, int angles,
                         ReadPositions& read) {
    if (radii < 2) {
        return false;
    }
    read.words_per_ring = (angles + 63) / 64;
    read.bits.reset(new (std::nothrow) uint64_t[static_cast<std::size_t>(radii) * read.words_per_ring]());
    if (!read.bits) {
        return false;
    }
    uint64_t* bits = read.bits.get();
    const std::ptrdiff_t words = read.words_per_ring;
    for_each_read_back(rotation, ctx, radii, angles, [&](int, int, float angular, float radial) {
        // The taps of sample_ring_grid.
        const int x0 = static_cast<int>(std::floor(angular));
        const int y0 = static_cast<int>(std::floor(radial));
        const int x1 = x0 + 1 == angles ? 0 : x0 + 1;
        for (const int row : {y0, y0 + 1}) {
            for (const int column : {x0, x1}) {
                std::atomic_ref<uint64_t> word(bits[row * words + column / 64]);
                const uint64_t bit = uint64_t{1} << (column % 64);
                if ((word.load(std::memory_order_relaxed) & bit) == 0) {
                    word.fetch_or(bit, std::memory_order_relaxed);
                }
            }
        }
    });
    return true;
}

// Pass 3: the Inner Blur smears towards falling angles (counter-clockwise),
// the Outer Blur towards growing ones (clockwise), around the ring.
// Rings whose origins reach far around them are smeared target span by
// target span where the processor allows (same result, far less memory
// traffic, and spans that pass 5 never reads are left out); the rest origin
// by origin.
void smear(const RotationBlur& rotation, const RenderContext& ctx, const uint8_t* polar_emit, int radii,
           int angles) {
    const RowFalloffs spread{rotation.inner_weights.get(), rotation.inner_count,
                             rotation.outer_weights.get(), rotation.outer_count};
    // Which rings are held is decided before the pass, so that the tables,
    // the scratch and the read-back positions are made only when one is.
    std::unique_ptr<uint8_t[]> held;
    bool by_targets = smear_kernel() == SmearKernel::AVX512 && ring_smear_by_targets_available();
    if (by_targets) {
        held.reset(new (std::nothrow) uint8_t[static_cast<std::size_t>(radii)]);
        by_targets = held != nullptr;
    }
    if (by_targets) {
        for_rows_static(radii, rotation.thread_count, [&](int r) {
            const std::ptrdiff_t e = static_cast<std::ptrdiff_t>(r) * angles;
            held[r] = ring_reaches_are_long(polar_emit + e, rotation.polar_alpha + e, rotation.polar_length + e,
                                            angles, spread);
        });
        by_targets = std::any_of(held.get(), held.get() + radii, [](uint8_t h) { return h != 0; });
    }
    StridedFalloffs strided;
    std::unique_ptr<RingOrigin[]> origins;  // one ring's worth per thread
    ReadPositions read;
    if (by_targets) {
        origins.reset(new (std::nothrow) RingOrigin[static_cast<std::size_t>(rotation.thread_count) * angles]);
        by_targets = origins != nullptr && build_strided_falloffs(spread, strided);
    }
    if (by_targets && !mark_read_positions(rotation, ctx, radii, angles, read)) {
        read.bits.reset();  // then every span is smeared
    }
    for_rows_dynamic(radii, rotation.thread_count, [&](int r) {
        const std::ptrdiff_t e = static_cast<std::ptrdiff_t>(r) * angles;
        const float* source = rotation.polar_source + 4 * e;
        const uint8_t* emit = polar_emit + e;
        const float* alpha = rotation.polar_alpha + e;
        const float* length = rotation.polar_length + e;
        float* accum = rotation.polar_accum + 4 * e;
        float* peak = rotation.polar_peak + e;
        if (by_targets && held[r] != 0) {
            RingOrigin* scratch = origins.get() + static_cast<std::ptrdiff_t>(omp_get_thread_num()) * angles;
            const uint64_t* ring_read =
                read.bits ? read.bits.get() + static_cast<std::ptrdiff_t>(r) * read.words_per_ring : nullptr;
            smear_ring_by_targets(source, emit, alpha, length, angles, spread, strided, scratch, ring_read, accum,
                                  peak);
        } else {
            smear_ring(source, emit, alpha, length, angles, spread, accum, peak);
        }
    });
}

// Pass 4.
void resolve(const RotationBlur& rotation, int radii, int angles) {
    for_rows_static(radii, rotation.thread_count, [&](int r) {
        const std::ptrdiff_t e = static_cast<std::ptrdiff_t>(r) * angles;
        resolve_row(rotation.polar_source + 4 * e, rotation.polar_accum + 4 * e,
                    rotation.polar_peak + e, angles);
    });
}

// Pass 5: every image pixel read back from the grid.
void resample_to_image(const RotationBlur& rotation, const RenderContext& ctx, int radii,
                       int angles) {
    const int width = ctx.input->width;
    const std::ptrdiff_t stride = 4 * static_cast<std::ptrdiff_t>(angles);
    for_each_read_back(rotation, ctx, radii, angles, [&](int x, int y, float angular, float radial) {
        const Rgba value = sample_ring_grid(rotation.polar_source, angles, stride, angular, radial);
        float* out = ctx.accum + (static_cast<std::ptrdiff_t>(y) * width + x) * 4;
        out[0] = value.r;
        out[1] = value.g;
        out[2] = value.b;
        out[3] = value.a;
    });
}

template <typename Border>
void run_passes(const RotationBlur& rotation, const RenderContext& ctx, const float* angle_table,
                uint8_t* polar_emit, int radii, int angles) {
    {
        StageTimer timer(Stage::RESAMPLE_TO_POLAR);
        resample_to_polar<Border>(rotation, image_planes(ctx), angle_table, polar_emit, radii, angles);
    }
    {
        StageTimer timer(Stage::FADE_EDGES);
        fade_edges(rotation, radii, angles);
    }
    {
        StageTimer timer(Stage::SMEAR);
        smear(rotation, ctx, polar_emit, radii, angles);
    }
    {
        StageTimer timer(Stage::RESOLVE);
        resolve(rotation, radii, angles);
    }
    {
        StageTimer timer(Stage::RESAMPLE_TO_IMAGE);
        resample_to_image(rotation, ctx, radii, angles);
    }
}

}  // namespace

void init(RotationBlur& rotation) {
    rotation.frame.step_degrees = 0.2f;
    rotation.frame.step_radians = 0.0034906585f;
    rotation.step_inverse = 1.0f / rotation.frame.step_radians;
    rotation.outer_weights = std::make_unique<float[]>(ROTATION_SMEAR_CAPACITY + 1);
    rotation.inner_weights = std::make_unique<float[]>(ROTATION_SMEAR_CAPACITY + 1);
    rotation.outer_fade_weights = std::make_unique<float[]>(ROTATION_FADE_CAPACITY + 1);
    rotation.inner_fade_weights = std::make_unique<float[]>(ROTATION_FADE_CAPACITY + 1);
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

PF_Err run(RotationBlur& rotation, const RenderContext& ctx) {
    if (!rotation.outer_weights) {
        init(rotation);  // a record used without init still gets its tables
    }
    rotation.thread_count = blur_thread_count();
    set_ellipse(rotation.frame, ctx.ellipse_ratio, ctx.ellipse_angle, ctx.center_x, ctx.center_y);

    const float step = rotation.frame.step_degrees;
    rotation.outer_count = rotation_count(ctx.outer_strength, step, ROTATION_SMEAR_CAPACITY);
    rotation.inner_count = rotation_count(ctx.inner_strength, step, ROTATION_SMEAR_CAPACITY);
    rotation.outer_fade_count = rotation_count(ctx.outer_edge_fade, step, ROTATION_FADE_CAPACITY);
    rotation.inner_fade_count = rotation_count(ctx.inner_edge_fade, step, ROTATION_FADE_CAPACITY);
    build_falloff_with_guard(rotation.outer_weights.get(), rotation.outer_count);
    build_falloff_with_guard(rotation.inner_weights.get(), rotation.inner_count);
    build_falloff_with_guard(rotation.outer_fade_weights.get(), rotation.outer_fade_count);
    build_falloff_with_guard(rotation.inner_fade_weights.get(), rotation.inner_fade_count);

    const int width = ctx.input->width;
    const int height = ctx.input->height;
    if (width <= 0 || height <= 0) {
        return PF_Err_NONE;
    }
    if (!radius_range(rotation.frame, width, height)) {
        return PF_Err_OUT_OF_MEMORY;
    }
    const int64_t angles = angle_count(rotation.frame);
    const int64_t radii = radius_count(rotation.frame);
    if (angles == 0) {
        // An angular step above 360 degrees leaves no angle to sample.
        std::fill(ctx.accum, ctx.accum + static_cast<std::ptrdiff_t>(width) * height * 4, 0.0f);
        return PF_Err_NONE;
    }
    if (!polar_grid_addressable(angles, radii)) {
        return PF_Err_OUT_OF_MEMORY;
    }

    RotationPlanes planes;
    bool allocated = false;
    {
        StageTimer timer(Stage::POLAR_PLANES);
        allocated = allocate(planes, ctx.in_data, angles, angles * radii);
    }
    if (!allocated) {
        release(planes);
        return PF_Err_OUT_OF_MEMORY;
    }
    attach(rotation, planes);
    fill_angle_table(planes.angle_table.data, rotation.frame, static_cast<int>(angles));
    if (ctx.repeat_border) {
        run_passes<RepeatBorder>(rotation, ctx, planes.angle_table.data, planes.emit.data,
                                 static_cast<int>(radii), static_cast<int>(angles));
    } else {
        run_passes<ClipBorder>(rotation, ctx, planes.angle_table.data, planes.emit.data,
                               static_cast<int>(radii), static_cast<int>(angles));
    }
    detach(rotation);
    release(planes);
    return PF_Err_NONE;
}
