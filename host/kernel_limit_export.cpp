// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "host/kernel_limit_export.h"

#include <atomic>

namespace {
std::atomic<SmearKernel> g_limit{SmearKernel::AVX512};
}  // namespace

SmearKernel render_kernel_limit() {
    return g_limit.load(std::memory_order_relaxed);
}

#if !defined(_WIN32)
int qel_limit_kernels(int widest) {
    switch (widest) {
        case 0: g_limit.store(SmearKernel::PORTABLE, std::memory_order_relaxed); return 0;
        case 1: g_limit.store(SmearKernel::AVX2, std::memory_order_relaxed); return 0;
        case 2: g_limit.store(SmearKernel::AVX512, std::memory_order_relaxed); return 0;
        default: return -1;
    }
}
#endif
