// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "blur/cpu_kernels.h"

namespace {

SmearKernel widest_smear_kernel() {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(_M_X64))
    static const SmearKernel widest = __builtin_cpu_supports("avx512f") != 0 ? SmearKernel::AVX512
                                      : __builtin_cpu_supports("avx2") != 0  ? SmearKernel::AVX2
                                                                             : SmearKernel::PORTABLE;
    return widest;
#else
    return SmearKernel::PORTABLE;
#endif
}

}  // namespace

BlurKernels blur_kernels(SmearKernel limit) {
    BlurKernels k;
    const SmearKernel widest = widest_smear_kernel();
    k.smear = limit < widest ? limit : widest;
    k.ring_fade_wide = k.smear == SmearKernel::AVX512;
    k.ring_smear_by_targets = k.smear != SmearKernel::PORTABLE;
    k.ray_smear_by_targets = k.smear == SmearKernel::AVX512;
    k.eight_lanes = k.smear != SmearKernel::PORTABLE;
    return k;
}
