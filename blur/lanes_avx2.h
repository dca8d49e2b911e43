// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// Eight RGBA pixels as four channel vectors (AVX2): loading them from
// anywhere and storing them as consecutive pixels. Only for the wide
// samplers' own files, which choose AVX2 at run time; every function here is
// inlined into a function built for AVX2.
#pragma once

#if defined(__GNUC__) && (defined(__x86_64__) || defined(_M_X64))
#include <immintrin.h>

#define QEL_LANES_AVX2 1

namespace lanes_avx2 {

struct Channels {
    __m256 r, g, b, a;
};

// The pixels pixel[0] .. pixel[7], one per lane, transposed.
__attribute__((target("avx2"), always_inline)) inline Channels load_pixels(const float* const* pixel) {
    const __m256 v0 = _mm256_set_m128(_mm_loadu_ps(pixel[4]), _mm_loadu_ps(pixel[0]));
    const __m256 v1 = _mm256_set_m128(_mm_loadu_ps(pixel[5]), _mm_loadu_ps(pixel[1]));
    const __m256 v2 = _mm256_set_m128(_mm_loadu_ps(pixel[6]), _mm_loadu_ps(pixel[2]));
    const __m256 v3 = _mm256_set_m128(_mm_loadu_ps(pixel[7]), _mm_loadu_ps(pixel[3]));
    const __m256 t0 = _mm256_unpacklo_ps(v0, v1);
    const __m256 t1 = _mm256_unpacklo_ps(v2, v3);
    const __m256 t2 = _mm256_unpackhi_ps(v0, v1);
    const __m256 t3 = _mm256_unpackhi_ps(v2, v3);
    return {_mm256_shuffle_ps(t0, t1, 0x44), _mm256_shuffle_ps(t0, t1, 0xEE), _mm256_shuffle_ps(t2, t3, 0x44),
            _mm256_shuffle_ps(t2, t3, 0xEE)};
}

// The eight lanes written as eight consecutive RGBA pixels.
__attribute__((target("avx2"), always_inline)) inline void store_pixels(float* out, const Channels& c) {
    const __m256 t0 = _mm256_unpacklo_ps(c.r, c.g);
    const __m256 t1 = _mm256_unpacklo_ps(c.b, c.a);
    const __m256 t2 = _mm256_unpackhi_ps(c.r, c.g);
    const __m256 t3 = _mm256_unpackhi_ps(c.b, c.a);
    const __m256 o0 = _mm256_shuffle_ps(t0, t1, 0x44);  // pixels 0 and 4
    const __m256 o1 = _mm256_shuffle_ps(t0, t1, 0xEE);  // 1 and 5
    const __m256 o2 = _mm256_shuffle_ps(t2, t3, 0x44);  // 2 and 6
    const __m256 o3 = _mm256_shuffle_ps(t2, t3, 0xEE);  // 3 and 7
    _mm256_storeu_ps(out, _mm256_permute2f128_ps(o0, o1, 0x20));
    _mm256_storeu_ps(out + 8, _mm256_permute2f128_ps(o2, o3, 0x20));
    _mm256_storeu_ps(out + 16, _mm256_permute2f128_ps(o0, o1, 0x31));
    _mm256_storeu_ps(out + 24, _mm256_permute2f128_ps(o2, o3, 0x31));
}

// RgbaSums of eight lanes: the same additions in the same order.
struct RgbaLanes {
    __m256 sa, sr, sg, sb, sw;

    __attribute__((target("avx2"), always_inline)) RgbaLanes()
        : sa(_mm256_setzero_ps()), sr(sa), sg(sa), sb(sa), sw(sa) {}

    __attribute__((target("avx2"), always_inline)) void add(const Channels& p, __m256 w) {
        const __m256 wa = _mm256_mul_ps(w, p.a);
        sa = _mm256_add_ps(sa, wa);
        sr = _mm256_add_ps(sr, _mm256_mul_ps(wa, p.r));
        sg = _mm256_add_ps(sg, _mm256_mul_ps(wa, p.g));
        sb = _mm256_add_ps(sb, _mm256_mul_ps(wa, p.b));
        sw = _mm256_add_ps(sw, w);
    }

    // Lanes where sa is not 0 (NaN included), as the samplers test it.
    __attribute__((target("avx2"), always_inline)) __m256 weighted() const {
        return _mm256_cmp_ps(sa, _mm256_setzero_ps(), _CMP_NEQ_UQ);
    }
};

}  // namespace lanes_avx2

#endif
