// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "blur/polar_passes.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>

#include "blur/parallel_rows.h"
#include "blur/ray_fade_wide.h"
#include "blur/ray_smear_by_targets.h"
#include "blur/ring_fade_wide.h"

void fade_edges(const PolarGrid& grid, bool rings, const RowFalloffs& fade, const BlurKernels& kernels,
                int thread_count) {
    // Scratch for the wide ring fade, one ring's worth per thread; without
    // it every ring takes the plain loop.
    const int64_t per_thread = rings ? ring_fade_scratch_floats(grid.length, fade) : 0;
    std::unique_ptr<float[]> scratch;
    if (rings && kernels.ring_fade_wide) {
        scratch.reset(new (std::nothrow) float[static_cast<std::size_t>(thread_count * per_thread)]);
    }
    // Rays: each ray's opacities side by side, one ray's worth per thread.
    std::unique_ptr<float[]> ray_scratch;
    if (!rings && kernels.eight_lanes) {
        ray_scratch.reset(new (std::nothrow) float[static_cast<std::size_t>(thread_count) * grid.length]);
    }
    for_rows_dynamic(grid.rows, thread_count, [&](int row) {
        const std::ptrdiff_t e = grid.row_start(row);
        const float* source = grid.source + 4 * e;
        const float* size = grid.size + e;
        float* accum = grid.accum + 4 * e;
        float* peak = grid.peak + e;
        float* alpha = grid.alpha + e;
        if (!rings && ray_scratch) {
            fade_ray_wide(source, size, grid.length, fade,
                          ray_scratch.get() + static_cast<std::ptrdiff_t>(omp_get_thread_num()) * grid.length, accum,
                          peak, alpha);
        } else if (!rings) {
            fade_ray(source, size, grid.length, fade, accum, peak, alpha);
        } else if (scratch) {
            fade_ring_wide(source, size, grid.length, fade, scratch.get() + omp_get_thread_num() * per_thread,
                           accum, peak, alpha);
        } else {
            fade_ring(source, size, grid.length, fade, accum, peak, alpha);
        }
    });
}

RingSmearPlan plan_ring_smear(const PolarGrid& grid, const RowFalloffs& spread, const BlurKernels& kernels,
                              int thread_count) {
    RingSmearPlan plan;
    if (!kernels.ring_smear_by_targets) {
        return plan;
    }
    std::unique_ptr<uint8_t[]> held(new (std::nothrow) uint8_t[static_cast<std::size_t>(grid.rows)]);
    if (!held) {
        return plan;
    }
    for_rows_static(grid.rows, thread_count, [&](int row) {
        const std::ptrdiff_t e = grid.row_start(row);
        held[row] = ring_reaches_are_long(grid.emit + e, grid.alpha + e, grid.length_factor + e, grid.length, spread,
                                          kernels.smear);
    });
    // The tables, the scratch and the read-back marks are made only when a
    // ring is held.
    if (std::none_of(held.get(), held.get() + grid.rows, [](uint8_t h) { return h != 0; })) {
        return plan;
    }
    plan.origins.reset(new (std::nothrow) RingOrigin[static_cast<std::size_t>(thread_count) * grid.length]);
    if (!plan.origins || !build_strided_falloffs(spread, kernels.smear, plan.strided)) {
        return RingSmearPlan{};
    }
    plan.held = std::move(held);
    return plan;
}

bool make_read_positions(const PolarGrid& grid, ReadPositions& read) {
    if (grid.rows < 2) {
        return false;
    }
    read.words_per_row = (grid.length + 63) / 64;
    read.bits.reset(new (std::nothrow) uint64_t[static_cast<std::size_t>(grid.rows) * read.words_per_row]());
    return read.bits != nullptr;
}

void mark_read_position(ReadPositions& read, int angles, float angular, float radial) {
    // The taps of sample_ring_grid.
    const int x0 = static_cast<int>(std::floor(angular));
    const int y0 = static_cast<int>(std::floor(radial));
    const int x1 = x0 + 1 == angles ? 0 : x0 + 1;
    const std::ptrdiff_t words = read.words_per_row;
    for (const int row : {y0, y0 + 1}) {
        for (const int column : {x0, x1}) {
            std::atomic_ref<uint64_t> word(read.bits[row * words + column / 64]);
            const uint64_t bit = uint64_t{1} << (column % 64);
            if ((word.load(std::memory_order_relaxed) & bit) == 0) {
                word.fetch_or(bit, std::memory_order_relaxed);
            }
        }
    }
}

void smear_rays(const PolarGrid& grid, const RowFalloffs& spread, const BlurKernels& kernels, int thread_count) {
    // Target block by target block where the processor has it and the
    // memory for the tables and one ray's origins per thread is there;
    // rays it does not take go origin by origin.
    RayFalloffTables tables;
    std::unique_ptr<RingOrigin[]> origins;
    if (kernels.ray_smear_by_targets && build_ray_falloff_tables(spread, tables)) {
        origins.reset(new (std::nothrow) RingOrigin[static_cast<std::size_t>(thread_count) * grid.length]);
    }
    for_rows_dynamic(grid.rows, thread_count, [&](int row) {
        const std::ptrdiff_t e = grid.row_start(row);
        const float* source = grid.source + 4 * e;
        float* accum = grid.accum + 4 * e;
        float* peak = grid.peak + e;
        if (origins) {
            RingOrigin* scratch = origins.get() + static_cast<std::ptrdiff_t>(omp_get_thread_num()) * grid.length;
            if (smear_ray_by_targets(source, grid.emit + e, grid.alpha + e, grid.length_factor + e, grid.length, spread,
                                     tables, scratch, accum, peak)) {
                return;
            }
        }
        smear_ray(source, grid.emit + e, grid.alpha + e, grid.length_factor + e, grid.length, spread, kernels.smear,
                  accum, peak);
    });
}

void smear_rings(const PolarGrid& grid, const RowFalloffs& spread, const BlurKernels& kernels,
                 const RingSmearPlan& plan, int thread_count) {
    for_rows_dynamic(grid.rows, thread_count, [&](int row) {
        const std::ptrdiff_t e = grid.row_start(row);
        const float* source = grid.source + 4 * e;
        const uint8_t* emit = grid.emit + e;
        const float* alpha = grid.alpha + e;
        const float* length = grid.length_factor + e;
        float* accum = grid.accum + 4 * e;
        float* peak = grid.peak + e;
        if (plan.any_held() && plan.held[row] != 0) {
            RingOrigin* scratch = plan.origins.get() + static_cast<std::ptrdiff_t>(omp_get_thread_num()) * grid.length;
            const uint64_t* ring_read =
                plan.read.bits ? plan.read.bits.get() + static_cast<std::ptrdiff_t>(row) * plan.read.words_per_row
                               : nullptr;
            smear_ring_by_targets(source, emit, alpha, length, grid.length, spread, kernels.smear, plan.strided,
                                  scratch, ring_read, accum, peak);
        } else {
            smear_ring(source, emit, alpha, length, grid.length, spread, kernels.smear, accum, peak);
        }
    });
}

void resolve(const PolarGrid& grid, int thread_count) {
    for_rows_static(grid.rows, thread_count, [&](int row) {
        const std::ptrdiff_t e = grid.row_start(row);
        resolve_row(grid.source + 4 * e, grid.accum + 4 * e, grid.peak + e, grid.length);
    });
}
