// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// The widest processor kernels the blur may use. Every set gives the same
// pixels; the wider ones take fewer instructions. Only a command-line host
// that compares the sets lowers the limit, through a Linux-only export; the
// Windows plug-in exports only entryPointFunc and always uses the widest set
// its processor runs.
#pragma once

#include "hostapi/pf_entry.h"
#include "render/render_context.h"

// The limit for the next render (AVX-512 unless lowered; the processor's
// own limit always applies too).
SmearKernel render_kernel_limit();

#if !defined(_WIN32)
// Lowers or restores the limit for every later render of this process: 0 the
// portable set (SSE2), 1 AVX2, 2 AVX-512. Returns 0, or -1 for any other
// value, which changes nothing.
QEL_EXPORT int qel_limit_kernels(int widest);
#endif
