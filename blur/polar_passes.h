// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// Passes 2 to 4 of the polar engine (edge fade, smear, resolve), the same
// for both blurs: they work along the rows of the grid, which are rays
// (zoom: the reach ends at the row's ends) or rings (rotation: the reach
// wraps around the ring). Each row is processed by one thread, so the result
// does not depend on the thread count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "blur/cpu_kernels.h"
#include "blur/ring_smear_by_targets.h"
#include "blur/row_kernels.h"

// A run's polar planes as the passes see them: `rows` rows of `length`
// positions, row-major.
struct PolarGrid {
    int rows = 0;
    int length = 0;
    float* source = nullptr;         // RGBA; after the resolve the result
    float* length_factor = nullptr;  // blur-length factor h of each position
    float* size = nullptr;           // fade factor s of each position
    float* alpha = nullptr;          // edge-faded opacity of each position
    uint8_t* emit = nullptr;         // 1 where the position's sample emits a smear
    float* accum = nullptr;          // RGBA: weight × colour and the weight
    float* peak = nullptr;           // the largest weight that reached a position

    std::ptrdiff_t row_start(int row) const { return static_cast<std::ptrdiff_t>(row) * length; }
};

// Pass 2: every position's opacity faded by the transparent stretches behind
// it; seeds accum and peak.
void fade_edges(const PolarGrid& grid, bool rings, const RowFalloffs& fade, const BlurKernels& kernels,
                int thread_count);

// The grid positions that pass 5 reads back (the four around each pixel's
// position), one bit each, every row in words of 64 positions. A smear may
// leave out the positions nobody reads.
struct ReadPositions {
    std::unique_ptr<uint64_t[]> bits;
    int words_per_row = 0;
};

// How pass 3 goes on rings: which rings are smeared target span by target
// span (those whose origins reach far around them), with the tables and the
// scratch that takes. Made once per run, before the smear; without the
// memory for it every ring goes origin by origin, with the same result.
struct RingSmearPlan {
    std::unique_ptr<uint8_t[]> held;  // per ring: 1 when smeared by targets
    StridedFalloffs strided;
    std::unique_ptr<RingOrigin[]> origins;  // one ring's worth per thread
    ReadPositions read;                     // none: every span is smeared
    bool any_held() const { return held != nullptr; }
};

RingSmearPlan plan_ring_smear(const PolarGrid& grid, const RowFalloffs& spread, const BlurKernels& kernels,
                              int thread_count);

// Room for the read-back marks of the grid (all clear); false, with nothing
// held, when there is no memory for it or the grid is too small to read back.
bool make_read_positions(const PolarGrid& grid, ReadPositions& read);

// Marks the four positions around (angular, radial) of a ring grid.
void mark_read_position(ReadPositions& read, int angles, float angular, float radial);

// Pass 3: every emitting position spreads its colour along its row.
void smear_rays(const PolarGrid& grid, const RowFalloffs& spread, const BlurKernels& kernels, int thread_count);
void smear_rings(const PolarGrid& grid, const RowFalloffs& spread, const BlurKernels& kernels,
                 const RingSmearPlan& plan, int thread_count);

// Pass 4: the accumulated colour over the accumulated weight, the peak as opacity.
void resolve(const PolarGrid& grid, int thread_count);
