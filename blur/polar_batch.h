// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// to_polar for four neighbouring pixels of an image row at once, with the
// same result bit for bit: every step is the same IEEE operation as in
// to_polar and portable::atan2 (float or double lanes, no fused
// multiply-add), only four lanes at a time. Lanes whose arc tangent is a
// special case (a zero, infinite or NaN coordinate) go through the scalar
// functions.
#pragma once

#include "blur/polar_frame.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

struct PolarBatch {
    float radius[4];
    float angle[4];
};

#if defined(__SSE2__)

namespace polar_batch_detail {

inline __m128d atan_unit_2(__m128d t) {
    const __m128d one = _mm_set1_pd(1.0);
    t = _mm_div_pd(t, _mm_add_pd(one, _mm_sqrt_pd(_mm_add_pd(one, _mm_mul_pd(t, t)))));
    t = _mm_div_pd(t, _mm_add_pd(one, _mm_sqrt_pd(_mm_add_pd(one, _mm_mul_pd(t, t)))));
    const __m128d z = _mm_mul_pd(t, t);
    static constexpr double kCoefficients[12] = {1.0 / 1,  -1.0 / 3,  1.0 / 5,  -1.0 / 7,
                                                 1.0 / 9,  -1.0 / 11, 1.0 / 13, -1.0 / 15,
                                                 1.0 / 17, -1.0 / 19, 1.0 / 21, -1.0 / 23};
    __m128d p = _mm_set1_pd(1.0 / 25.0);
    for (int n = 11; n >= 0; --n) {
        p = _mm_add_pd(_mm_set1_pd(kCoefficients[n]), _mm_mul_pd(z, p));
    }
    return _mm_mul_pd(_mm_mul_pd(_mm_set1_pd(4.0), t), p);
}

inline __m128d select_pd(__m128d mask, __m128d yes, __m128d no) {
    return _mm_or_pd(_mm_and_pd(mask, yes), _mm_andnot_pd(mask, no));
}

// portable::atan2(y, x) for two lanes of finite, non-zero y and x, then the
// shift of negative angles into [0, 2π) that to_polar applies.
inline __m128d angle_2(__m128d yd, __m128d xd) {
    const __m128d sign = _mm_set1_pd(-0.0);
    const __m128d ax = _mm_andnot_pd(sign, xd);
    const __m128d ay = _mm_andnot_pd(sign, yd);
    const __m128d le = _mm_cmple_pd(ay, ax);
    const __m128d t = _mm_div_pd(select_pd(le, ay, ax), select_pd(le, ax, ay));
    const __m128d r = atan_unit_2(t);
    __m128d a = select_pd(le, r, _mm_sub_pd(_mm_set1_pd(1.57079632679489655800e+00), r));
    const __m128d x_negative = _mm_cmplt_pd(xd, _mm_setzero_pd());
    a = select_pd(x_negative, _mm_sub_pd(_mm_set1_pd(3.14159265358979311600e+00), a), a);
    return _mm_xor_pd(a, _mm_and_pd(yd, sign));  // the sign of y
}

}  // namespace polar_batch_detail

// Pixels (x, y) .. (x + 3, y).
inline PolarBatch to_polar_4(const PolarFrame& f, int x, int y) {
    using namespace polar_batch_detail;
    const __m128 xs = _mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(x), _mm_setr_epi32(0, 1, 2, 3)));
    const __m128 dx = _mm_sub_ps(xs, _mm_set1_ps(f.center_x));
    const __m128 dy = _mm_set1_ps(static_cast<float>(y) - f.center_y);
    const __m128 c = _mm_set1_ps(f.cos_angle);
    const __m128 s = _mm_set1_ps(f.sin_angle);
    const __m128 u = _mm_add_ps(_mm_mul_ps(c, dx), _mm_mul_ps(s, dy));
    const __m128 v = _mm_div_ps(_mm_sub_ps(_mm_mul_ps(c, dy), _mm_mul_ps(s, dx)), _mm_set1_ps(f.ellipse_ratio));
    PolarBatch out;
    _mm_storeu_ps(out.radius, _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(u, u), _mm_mul_ps(v, v))));

    // Lanes where both coordinates are finite and non-zero take the vector path.
    const __m128 infinity = _mm_set1_ps(__builtin_huge_valf());
    const __m128 abs_mask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 au = _mm_and_ps(u, abs_mask);
    const __m128 av = _mm_and_ps(v, abs_mask);
    const __m128 regular = _mm_and_ps(_mm_and_ps(_mm_cmpgt_ps(au, _mm_setzero_ps()), _mm_cmplt_ps(au, infinity)),
                                      _mm_and_ps(_mm_cmpgt_ps(av, _mm_setzero_ps()), _mm_cmplt_ps(av, infinity)));
    const __m128d low = angle_2(_mm_cvtps_pd(v), _mm_cvtps_pd(u));
    const __m128d high = angle_2(_mm_cvtps_pd(_mm_movehl_ps(v, v)), _mm_cvtps_pd(_mm_movehl_ps(u, u)));
    __m128 angle = _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high));
    // angle < 0: angle + 6.2831853 in double, stored as float.
    const __m128d turn = _mm_set1_pd(6.2831853);
    const __m128 shifted = _mm_movelh_ps(_mm_cvtpd_ps(_mm_add_pd(_mm_cvtps_pd(angle), turn)),
                                         _mm_cvtpd_ps(_mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(angle, angle)), turn)));
    const __m128 negative = _mm_cmplt_ps(angle, _mm_setzero_ps());
    angle = _mm_or_ps(_mm_and_ps(negative, shifted), _mm_andnot_ps(negative, angle));
    _mm_storeu_ps(out.angle, angle);

    const int regular_lanes = _mm_movemask_ps(regular);
    if (regular_lanes != 0xf) {
        for (int lane = 0; lane < 4; ++lane) {
            if ((regular_lanes & (1 << lane)) == 0) {
                const PolarPoint p = to_polar(f, static_cast<float>(x + lane), static_cast<float>(y));
                out.radius[lane] = p.radius;
                out.angle[lane] = p.angle;
            }
        }
    }
    return out;
}

#else

inline PolarBatch to_polar_4(const PolarFrame& f, int x, int y) {
    PolarBatch out;
    for (int lane = 0; lane < 4; ++lane) {
        const PolarPoint p = to_polar(f, static_cast<float>(x + lane), static_cast<float>(y));
        out.radius[lane] = p.radius;
        out.angle[lane] = p.angle;
    }
    return out;
}

#endif
