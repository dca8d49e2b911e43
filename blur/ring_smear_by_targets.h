// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// The smear of one ring seen from its targets: a span of consecutive targets
// is held in registers while every origin of the ring, in increasing order,
// adds its contributions to it. Each target receives exactly the
// contributions of smear_ring, in the same order and with the same roundings,
// without its accumulator going to memory and back once per origin. Pays
// off where the reaches are long against the ring (high Quality and
// Strength); short reaches are cheaper origin by origin.
//
// Two versions, chosen by the smear kernel in use (BlurKernels::smear):
// AVX-512 holds 64 targets, AVX2 16 (its sixteen registers hold no more),
// each with a vector per channel and one of peaks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "blur/cpu_kernels.h"
#include "blur/row_kernels.h"

// Whether the ring's origins reach, on average, far enough around it that
// holding the targets with `kernel`'s version takes less time than going
// origin by origin.
bool ring_reaches_are_long(const uint8_t* emit, const float* alpha, const float* length_factor,
                           int length, const RowFalloffs& smear, SmearKernel kernel);

// The smear's down table backwards (entry count − x at x), so that the
// entries of a block of consecutive targets towards falling angles are one
// load in target order, as the up table's are towards growing angles. Built
// once per blur, read by every thread.
struct StridedFalloffs {
    std::unique_ptr<float[]> down_backwards;
};

// The table the held versions read. False, with nothing held, when the
// memory for it is not there; the smear then goes origin by origin.
bool build_strided_falloffs(const RowFalloffs& smear, SmearKernel kernel, StridedFalloffs& strided);

// An origin that spreads anything, as the kernel reads it: its colour with
// the weight's 1 behind it, its faded opacity u, the reciprocal of its
// length factor, its position on the ring and its reaches in both
// directions.
struct RingOrigin {
    float colour[4];
    float u;
    float inverse;
    int32_t position;
    int32_t down;
    int32_t up;
};

// Origin k's colour, taken from the row's RGBA `source`, its faded opacity u
// and its position; its reaches and inverse are the caller's to set.
inline void place_origin(RingOrigin& o, const float* source, int k, float u) {
    const float* own = source + 4 * static_cast<std::ptrdiff_t>(k);
    o.colour[0] = own[0];
    o.colour[1] = own[1];
    o.colour[2] = own[2];
    o.colour[3] = 1.0f;
    o.u = u;
    o.position = k;
}

// smear_ring by targets; only where the processor runs it
// (BlurKernels::ring_smear_by_targets), with `kernel` the smear kernel in
// use (AVX2 or AVX512) and `strided` built for it.
// `origins` is room for `length` records, the caller's scratch. `read`, if
// given, has one bit per position (64 to a word, the first position in the
// lowest bit): targets in a span (64 positions with AVX-512, 16 with AVX2)
// without any bit set are left as they are, as nothing reads them later.
void smear_ring_by_targets(const float* source, const uint8_t* emit, const float* alpha,
                           const float* length_factor, int length, const RowFalloffs& smear,
                           SmearKernel kernel, const StridedFalloffs& strided, RingOrigin* origins,
                           const uint64_t* read, float* accum, float* peak);
