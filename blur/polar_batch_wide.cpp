// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "blur/polar_batch_wide.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(_M_X64))
#include <immintrin.h>

namespace {

__attribute__((target("avx2"), always_inline)) inline __m256d select_pd(__m256d mask, __m256d yes, __m256d no) {
    return _mm256_or_pd(_mm256_and_pd(mask, yes), _mm256_andnot_pd(mask, no));
}

// portable::atan2's steps for two groups of four lanes, interleaved so that
// the two polynomial chains overlap.
struct Pair {
    __m256d a, b;
};

__attribute__((target("avx2"), always_inline)) inline __m256d halve_angle(__m256d t) {
    const __m256d one = _mm256_set1_pd(1.0);
    return _mm256_div_pd(t, _mm256_add_pd(one, _mm256_sqrt_pd(_mm256_add_pd(one, _mm256_mul_pd(t, t)))));
}

__attribute__((target("avx2"), always_inline)) inline Pair atan_unit(Pair t) {
    t.a = halve_angle(halve_angle(t.a));
    t.b = halve_angle(halve_angle(t.b));
    const __m256d za = _mm256_mul_pd(t.a, t.a);
    const __m256d zb = _mm256_mul_pd(t.b, t.b);
    static constexpr double kCoefficients[12] = {1.0 / 1,  -1.0 / 3,  1.0 / 5,  -1.0 / 7,
                                                 1.0 / 9,  -1.0 / 11, 1.0 / 13, -1.0 / 15,
                                                 1.0 / 17, -1.0 / 19, 1.0 / 21, -1.0 / 23};
    __m256d pa = _mm256_set1_pd(1.0 / 25.0);
    __m256d pb = pa;
#pragma GCC unroll 12
    for (int n = 11; n >= 0; --n) {
        const __m256d c = _mm256_set1_pd(kCoefficients[n]);
        pa = _mm256_add_pd(c, _mm256_mul_pd(za, pa));
        pb = _mm256_add_pd(c, _mm256_mul_pd(zb, pb));
    }
    const __m256d four = _mm256_set1_pd(4.0);
    return {_mm256_mul_pd(_mm256_mul_pd(four, t.a), pa), _mm256_mul_pd(_mm256_mul_pd(four, t.b), pb)};
}

__attribute__((target("avx2"), always_inline)) inline __m256d ratio(__m256d yd, __m256d xd, __m256d& le) {
    const __m256d sign = _mm256_set1_pd(-0.0);
    const __m256d ax = _mm256_andnot_pd(sign, xd);
    const __m256d ay = _mm256_andnot_pd(sign, yd);
    le = _mm256_cmp_pd(ay, ax, _CMP_LE_OQ);
    return _mm256_div_pd(select_pd(le, ay, ax), select_pd(le, ax, ay));
}

__attribute__((target("avx2"), always_inline)) inline __m256d finish_angle(__m256d r, __m256d le, __m256d yd,
                                                                           __m256d xd) {
    const __m256d sign = _mm256_set1_pd(-0.0);
    __m256d a = select_pd(le, r, _mm256_sub_pd(_mm256_set1_pd(1.57079632679489655800e+00), r));
    const __m256d x_negative = _mm256_cmp_pd(xd, _mm256_setzero_pd(), _CMP_LT_OQ);
    a = select_pd(x_negative, _mm256_sub_pd(_mm256_set1_pd(3.14159265358979311600e+00), a), a);
    return _mm256_xor_pd(a, _mm256_and_pd(yd, sign));  // the sign of y
}

// angle < 0: angle + 6.2831853 in double, stored as float.
__attribute__((target("avx2"), always_inline)) inline __m128 turned(__m128 angle) {
    const __m128 shifted = _mm256_cvtpd_ps(_mm256_add_pd(_mm256_cvtps_pd(angle), _mm256_set1_pd(6.2831853)));
    const __m128 negative = _mm_cmplt_ps(angle, _mm_setzero_ps());
    return _mm_or_ps(_mm_and_ps(negative, shifted), _mm_andnot_ps(negative, angle));
}

__attribute__((target("avx2"))) PolarBatch8 polar_8(const PolarFrame& f, int x, int y) {
    const __m256 xs = _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(x), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
    const __m256 dx = _mm256_sub_ps(xs, _mm256_set1_ps(f.center_x));
    const __m256 dy = _mm256_set1_ps(static_cast<float>(y) - f.center_y);
    const __m256 c = _mm256_set1_ps(f.cos_angle);
    const __m256 s = _mm256_set1_ps(f.sin_angle);
    const __m256 u = _mm256_add_ps(_mm256_mul_ps(c, dx), _mm256_mul_ps(s, dy));
    const __m256 v =
        _mm256_div_ps(_mm256_sub_ps(_mm256_mul_ps(c, dy), _mm256_mul_ps(s, dx)), _mm256_set1_ps(f.ellipse_ratio));
    PolarBatch8 out;
    _mm256_storeu_ps(out.radius, _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(u, u), _mm256_mul_ps(v, v))));

    // Lanes where both coordinates are finite and non-zero take the vector path.
    const __m256 infinity = _mm256_set1_ps(__builtin_huge_valf());
    const __m256 abs_mask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
    const __m256 au = _mm256_and_ps(u, abs_mask);
    const __m256 av = _mm256_and_ps(v, abs_mask);
    const __m256 zero = _mm256_setzero_ps();
    const __m256 regular =
        _mm256_and_ps(_mm256_and_ps(_mm256_cmp_ps(au, zero, _CMP_GT_OQ), _mm256_cmp_ps(au, infinity, _CMP_LT_OQ)),
                      _mm256_and_ps(_mm256_cmp_ps(av, zero, _CMP_GT_OQ), _mm256_cmp_ps(av, infinity, _CMP_LT_OQ)));
    const __m256d v_low = _mm256_cvtps_pd(_mm256_castps256_ps128(v));
    const __m256d v_high = _mm256_cvtps_pd(_mm256_extractf128_ps(v, 1));
    const __m256d u_low = _mm256_cvtps_pd(_mm256_castps256_ps128(u));
    const __m256d u_high = _mm256_cvtps_pd(_mm256_extractf128_ps(u, 1));
    __m256d le_low;
    __m256d le_high;
    const Pair t{ratio(v_low, u_low, le_low), ratio(v_high, u_high, le_high)};
    const Pair r = atan_unit(t);
    _mm_storeu_ps(out.angle, turned(_mm256_cvtpd_ps(finish_angle(r.a, le_low, v_low, u_low))));
    _mm_storeu_ps(out.angle + 4, turned(_mm256_cvtpd_ps(finish_angle(r.b, le_high, v_high, u_high))));

    const int regular_lanes = _mm256_movemask_ps(regular);
    if (regular_lanes != 0xff) {
        for (int lane = 0; lane < 8; ++lane) {
            if ((regular_lanes & (1 << lane)) == 0) {
                const PolarPoint p = to_polar(f, static_cast<float>(x + lane), static_cast<float>(y));
                out.radius[lane] = p.radius;
                out.angle[lane] = p.angle;
            }
        }
    }
    return out;
}

}  // namespace

PolarBatch8 to_polar_8(const PolarFrame& f, int x, int y) {
    return polar_8(f, x, y);
}

#else

PolarBatch8 to_polar_8(const PolarFrame& f, int x, int y) {
    PolarBatch8 out;
    for (int lane = 0; lane < 8; ++lane) {
        const PolarPoint p = to_polar(f, static_cast<float>(x + lane), static_cast<float>(y));
        out.radius[lane] = p.radius;
        out.angle[lane] = p.angle;
    }
    return out;
}

#endif
