// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "blur/grid_position_wide.h"

#include <cstddef>

#include "blur/lanes_avx2.h"

bool grid_positions_wide_fit(const ImagePlanes& planes) {
    constexpr int kExact = 1 << 24;
    return planes.width > 1 && planes.height > 1 && planes.width < kExact && planes.height < kExact;
}

#if defined(QEL_LANES_AVX2)

namespace {

using namespace lanes_avx2;

__attribute__((target("avx2"), always_inline)) inline __m256 load_scalars(const float* plane, const int* index) {
    return _mm256_setr_ps(plane[index[0]], plane[index[1]], plane[index[2]], plane[index[3]], plane[index[4]],
                          plane[index[5]], plane[index[6]], plane[index[7]]);
}

// clamp_tap of eight rounded-down positions: size − 1 from size − 1 on,
// the position above 0, else 0 (also for NaN).
__attribute__((target("avx2"), always_inline)) inline __m256i clamp_taps(__m256 position, int size) {
    const __m256 last = _mm256_set1_ps(static_cast<float>(size - 1));
    const __m256 high = _mm256_cmp_ps(position, last, _CMP_GE_OQ);
    const __m256 above = _mm256_cmp_ps(position, _mm256_setzero_ps(), _CMP_GT_OQ);
    const __m256i inside = _mm256_and_si256(_mm256_cvttps_epi32(position), _mm256_castps_si256(above));
    return _mm256_blendv_epi8(inside, _mm256_set1_epi32(size - 1), _mm256_castps_si256(high));
}

// The RGBA pixels of eight element indices of a plane.
struct PixelPointers {
    const float* at[8];
};

inline PixelPointers pixels(const float* plane, const int* index) {
    PixelPointers p;
    for (int lane = 0; lane < 8; ++lane) {
        p.at[lane] = plane + 4 * static_cast<std::ptrdiff_t>(index[lane]);
    }
    return p;
}

// The four taps' element indices (row × width + column), in the samplers'
// order: (x0, y0), (x0 + 1, y0), (x0, y0 + 1), (x0 + 1, y0 + 1).
struct TapIndices {
    alignas(32) int i00[8];
    alignas(32) int i10[8];
    alignas(32) int i01[8];
    alignas(32) int i11[8];
};

__attribute__((target("avx2"), always_inline)) inline void tap_indices(__m256i col0, __m256i col1, __m256i row0,
                                                                       __m256i row1, int width, TapIndices& t) {
    const __m256i w = _mm256_set1_epi32(width);
    const __m256i start0 = _mm256_mullo_epi32(row0, w);
    const __m256i start1 = _mm256_mullo_epi32(row1, w);
    _mm256_store_si256(reinterpret_cast<__m256i*>(t.i00), _mm256_add_epi32(start0, col0));
    _mm256_store_si256(reinterpret_cast<__m256i*>(t.i10), _mm256_add_epi32(start0, col1));
    _mm256_store_si256(reinterpret_cast<__m256i*>(t.i01), _mm256_add_epi32(start1, col0));
    _mm256_store_si256(reinterpret_cast<__m256i*>(t.i11), _mm256_add_epi32(start1, col1));
}

// A one-channel plane's weighted taps summed in the samplers' order, with
// the sum of the weights; a null plane is `value` at every tap.
struct ScalarSums {
    __m256 sum;
    __m256 weight;
};

__attribute__((target("avx2"), always_inline)) inline ScalarSums scalar_sums(const float* plane, float value,
                                                                             const TapIndices& t, __m256 w00,
                                                                             __m256 w10, __m256 w01, __m256 w11) {
    __m256 l00 = _mm256_set1_ps(value);
    __m256 l10 = l00;
    __m256 l01 = l00;
    __m256 l11 = l00;
    if (plane != nullptr) {
        l00 = load_scalars(plane, t.i00);
        l10 = load_scalars(plane, t.i10);
        l01 = load_scalars(plane, t.i01);
        l11 = load_scalars(plane, t.i11);
    }
    __m256 sum = _mm256_setzero_ps();
    __m256 weight = _mm256_setzero_ps();
    sum = _mm256_add_ps(sum, _mm256_mul_ps(w00, l00));
    weight = _mm256_add_ps(weight, w00);
    sum = _mm256_add_ps(sum, _mm256_mul_ps(w10, l10));
    weight = _mm256_add_ps(weight, w10);
    sum = _mm256_add_ps(sum, _mm256_mul_ps(w01, l01));
    weight = _mm256_add_ps(weight, w01);
    sum = _mm256_add_ps(sum, _mm256_mul_ps(w11, l11));
    weight = _mm256_add_ps(weight, w11);
    return {sum, weight};
}

// The mean of the taps (the sampler without Repeat Border, all taps
// inside): 0 where the weights sum to 0.
__attribute__((target("avx2"), always_inline)) inline __m256 tap_mean(const ScalarSums& s) {
    const __m256 none = _mm256_cmp_ps(s.weight, _mm256_setzero_ps(), _CMP_EQ_OQ);
    return _mm256_andnot_ps(none, _mm256_div_ps(s.sum, s.weight));
}

template <bool Repeat>
__attribute__((target("avx2"))) bool sample_8(const ImagePlanes& planes, const float* xs, const float* ys,
                                              float* source, uint8_t* emit, float* length, float* size) {
    const __m256 x = _mm256_loadu_ps(xs);
    const __m256 y = _mm256_loadu_ps(ys);
    const __m256 floor_x = _mm256_round_ps(x, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    const __m256 floor_y = _mm256_round_ps(y, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 zero = _mm256_setzero_ps();
    const __m256 next_x = _mm256_add_ps(floor_x, one);
    const __m256 next_y = _mm256_add_ps(floor_y, one);

    TapIndices taps;
    __m256 emits;
    if constexpr (Repeat) {
        tap_indices(clamp_taps(floor_x, planes.width), clamp_taps(next_x, planes.width),
                    clamp_taps(floor_y, planes.height), clamp_taps(next_y, planes.height), planes.width, taps);
        // Only points within one pixel of the image emit.
        const __m256 minus_one = _mm256_set1_ps(-1.0f);
        emits = _mm256_and_ps(
            _mm256_and_ps(_mm256_cmp_ps(floor_x, minus_one, _CMP_GE_OQ),
                          _mm256_cmp_ps(floor_x, _mm256_set1_ps(static_cast<float>(planes.width)), _CMP_LT_OQ)),
            _mm256_and_ps(_mm256_cmp_ps(floor_y, minus_one, _CMP_GE_OQ),
                          _mm256_cmp_ps(floor_y, _mm256_set1_ps(static_cast<float>(planes.height)), _CMP_LT_OQ)));
    } else {
        const __m256 inside = _mm256_and_ps(
            _mm256_and_ps(_mm256_cmp_ps(floor_x, zero, _CMP_GE_OQ), _mm256_cmp_ps(floor_y, zero, _CMP_GE_OQ)),
            _mm256_and_ps(
                _mm256_cmp_ps(next_x, _mm256_set1_ps(static_cast<float>(planes.width - 1)), _CMP_LE_OQ),
                _mm256_cmp_ps(next_y, _mm256_set1_ps(static_cast<float>(planes.height - 1)), _CMP_LE_OQ)));
        if (_mm256_movemask_ps(inside) != 0xFF) {
            return false;
        }
        const __m256i col0 = _mm256_cvttps_epi32(floor_x);
        const __m256i row0 = _mm256_cvttps_epi32(floor_y);
        const __m256i step = _mm256_set1_epi32(1);
        tap_indices(col0, _mm256_add_epi32(col0, step), row0, _mm256_add_epi32(row0, step), planes.width, taps);
        emits = _mm256_castsi256_ps(_mm256_set1_epi32(-1));
    }

    const __m256 fx = _mm256_sub_ps(x, floor_x);
    const __m256 fy = _mm256_sub_ps(y, floor_y);
    const __m256 gx = _mm256_sub_ps(one, fx);
    const __m256 gy = _mm256_sub_ps(one, fy);
    const __m256 w00 = _mm256_mul_ps(gx, gy);
    const __m256 w10 = _mm256_mul_ps(fx, gy);
    const __m256 w01 = _mm256_mul_ps(gx, fy);
    const __m256 w11 = _mm256_mul_ps(fx, fy);

    // The alpha-weighted colour, tap by tap as RgbaSums::add.
    RgbaLanes s;
    s.add(load_pixels(pixels(planes.source, taps.i00).at), w00);
    s.add(load_pixels(pixels(planes.source, taps.i10).at), w10);
    s.add(load_pixels(pixels(planes.source, taps.i01).at), w01);
    s.add(load_pixels(pixels(planes.source, taps.i11).at), w11);
    const __m256 sa = s.sa;
    const __m256 sr = s.sr;
    const __m256 sg = s.sg;
    const __m256 sb = s.sb;
    const __m256 sw = s.sw;
    const __m256 keep = s.weighted();
    Channels out{_mm256_and_ps(keep, _mm256_div_ps(sr, sa)), _mm256_and_ps(keep, _mm256_div_ps(sg, sa)),
                 _mm256_and_ps(keep, _mm256_div_ps(sb, sa)),
                 _mm256_and_ps(keep, Repeat ? sa : _mm256_div_ps(sa, sw))};
    store_pixels(source, out);
    const int emitting = _mm256_movemask_ps(_mm256_and_ps(keep, emits));
    for (int lane = 0; lane < 8; ++lane) {
        emit[lane] = static_cast<uint8_t>((emitting >> lane) & 1);
    }

    const ScalarSums l = scalar_sums(planes.length_map, planes.length_value, taps, w00, w10, w01, w11);
    _mm256_storeu_ps(length, Repeat ? l.sum : tap_mean(l));

    __m256 fade = one;
    if (planes.size_variation_on) {
        const ScalarSums sizes = scalar_sums(planes.size_map, 0.0f, taps, w00, w10, w01, w11);
        const __m256 object = Repeat ? sizes.sum : tap_mean(sizes);
        const __m256 variation = _mm256_set1_ps(planes.size_variation);
        fade = _mm256_add_ps(_mm256_mul_ps(_mm256_mul_ps(object, _mm256_set1_ps(planes.size_scale)), variation),
                             _mm256_sub_ps(one, variation));
    }
    _mm256_storeu_ps(size, fade);
    return true;
}

}  // namespace

bool sample_grid_positions_8(bool repeat_border, const ImagePlanes& planes, const float* x, const float* y,
                             float* source, uint8_t* emit, float* length, float* size) {
    return repeat_border ? sample_8<true>(planes, x, y, source, emit, length, size)
                         : sample_8<false>(planes, x, y, source, emit, length, size);
}

#else

bool sample_grid_positions_8(bool, const ImagePlanes&, const float*, const float*, float*, uint8_t*, float*,
                             float*) {
    return false;
}

#endif
