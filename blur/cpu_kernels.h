// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// Which of the blur's kernels this processor runs: the one place that asks
// the processor, once. Every kernel gives the same bits; the wider ones only
// take fewer instructions.
#pragma once

// The smear's origin-by-origin kernels, narrowest first: the portable one
// (SSE2 on x86-64), four targets of an origin per step (AVX2), sixteen
// (AVX-512).
enum class SmearKernel { PORTABLE, AVX2, AVX512 };

struct BlurKernels {
    SmearKernel smear = SmearKernel::PORTABLE;
    // Ring edge fade 64 positions at a time (with AVX-512), and rings
    // smeared target span by target span (with AVX2 or AVX-512, in the
    // smear kernel's width): only where the smear may use the instructions,
    // so that limiting the smear limits them too.
    bool ring_fade_wide = false;
    bool ring_smear_by_targets = false;
    // Rays smeared target block by target block (AVX-512 only).
    bool ray_smear_by_targets = false;
    // Passes 1 and 5 and the ray edge fade eight positions at a time (AVX2,
    // also where AVX-512 is there), under the same limit.
    bool eight_lanes = false;
};

// The widest kernels the processor runs, at most `limit` (tests and
// benchmarks lower it to compare the kernels).
BlurKernels blur_kernels(SmearKernel limit = SmearKernel::AVX512);
