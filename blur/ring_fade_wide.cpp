// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "blur/ring_fade_wide.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "blur/fade_result.h"
#include "blur/row_reach.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(_M_X64))
#include <immintrin.h>
#define QEL_RING_FADE_WIDE 1
#endif

namespace {

constexpr int GROUP = 64;  // positions faded together: four vectors of 16

// How far the ring's opacities are repeated beyond each of its ends: a
// group is faded together only where its reaches stay within this.
int padding(const RowFalloffs& fade) {
    return std::max({fade.down_count, fade.up_count, 0}) + 1;
}

}  // namespace

int64_t ring_fade_scratch_floats(int length, const RowFalloffs& fade) {
    return static_cast<int64_t>(length) + 2 * static_cast<int64_t>(padding(fade));
}

#if defined(QEL_RING_FADE_WIDE)

namespace {

// One group: positions first .. first + 63, all with the fade factor s, and
// reaches n and m within the padding. `opacity` is the ring's opacities with
// the padding before position 0. The four vectors' sums are the four lanes
// of sixteen positions each.
__attribute__((target("avx512f"))) void fade_group(const float* source, const float* opacity, int first, float s,
                                                   int n, int m, const RowFalloffs& fade, float* accum,
                                                   float* peak, float* alpha) {
    const float inverse = 1.0f / s;
    const float* own = opacity + first;
    __m512 sum0 = _mm512_loadu_ps(own);
    __m512 sum1 = _mm512_loadu_ps(own + 16);
    __m512 sum2 = _mm512_loadu_ps(own + 32);
    __m512 sum3 = _mm512_loadu_ps(own + 48);
    float weight_sum = 1.0f;
    // Towards lower positions, then towards higher ones, steps ascending:
    // sum += w × opacity behind, weight_sum += w, as fade_ring does.
    for (int j = 1; j < n; ++j) {
        const float w = fade.down_weights[table_step(j, inverse)];
        const __m512 wv = _mm512_set1_ps(w);
        const float* behind = own - j;
        sum0 = _mm512_add_ps(sum0, _mm512_mul_ps(wv, _mm512_loadu_ps(behind)));
        sum1 = _mm512_add_ps(sum1, _mm512_mul_ps(wv, _mm512_loadu_ps(behind + 16)));
        sum2 = _mm512_add_ps(sum2, _mm512_mul_ps(wv, _mm512_loadu_ps(behind + 32)));
        sum3 = _mm512_add_ps(sum3, _mm512_mul_ps(wv, _mm512_loadu_ps(behind + 48)));
        weight_sum += w;
    }
    for (int j = 1; j < m; ++j) {
        const float w = fade.up_weights[table_step(j, inverse)];
        const __m512 wv = _mm512_set1_ps(w);
        const float* ahead = own + j;
        sum0 = _mm512_add_ps(sum0, _mm512_mul_ps(wv, _mm512_loadu_ps(ahead)));
        sum1 = _mm512_add_ps(sum1, _mm512_mul_ps(wv, _mm512_loadu_ps(ahead + 16)));
        sum2 = _mm512_add_ps(sum2, _mm512_mul_ps(wv, _mm512_loadu_ps(ahead + 32)));
        sum3 = _mm512_add_ps(sum3, _mm512_mul_ps(wv, _mm512_loadu_ps(ahead + 48)));
        weight_sum += w;
    }
    const __m512 total = _mm512_set1_ps(weight_sum);
    float faded[GROUP];
    _mm512_storeu_ps(faded, _mm512_div_ps(sum0, total));
    _mm512_storeu_ps(faded + 16, _mm512_div_ps(sum1, total));
    _mm512_storeu_ps(faded + 32, _mm512_div_ps(sum2, total));
    _mm512_storeu_ps(faded + 48, _mm512_div_ps(sum3, total));
    for (int i = 0; i < GROUP; ++i) {
        const std::ptrdiff_t k = first + i;
        const float* colour = source + 4 * k;
        float* seed = accum + 4 * k;
        const float a = colour[3];
        if (a == 0.0f || std::isnan(a)) {
            store_unfaded(seed, peak + k, alpha + k);
        } else {
            store_faded(colour, faded[i], seed, peak + k, alpha + k);
        }
    }
}

}  // namespace

void fade_ring_wide(const float* source, const float* size, int length, const RowFalloffs& fade,
                    float* scratch, float* accum, float* peak, float* alpha) {
    const int pad = padding(fade);
    // The opacities around the ring, repeated beyond both ends.
    float* opacity = scratch + pad;
    for (int p = 0; p < length; ++p) {
        opacity[p] = source[4 * static_cast<std::ptrdiff_t>(p) + 3];
    }
    for (int i = 1; i <= pad; ++i) {
        opacity[-i] = opacity[length - 1 - (i - 1) % length];
        opacity[length - 1 + i] = opacity[(i - 1) % length];
    }
    int first = 0;
    for (; first + GROUP <= length; first += GROUP) {
        const float s = size[first];
        bool shared = s != 0.0f && !std::isnan(s);
        for (int i = 1; shared && i < GROUP; ++i) {
            shared = size[first + i] == s;
        }
        const int n = shared ? reach(fade.down_count, s, MAX_RING_STEPS) : 0;
        const int m = shared ? reach(fade.up_count, s, MAX_RING_STEPS) : 0;
        if (shared && n <= pad && m <= pad) {
            fade_group(source, opacity, first, s, n, m, fade, accum, peak, alpha);
        } else {
            fade_ring_positions(source, size, length, fade, accum, peak, alpha, first, first + GROUP);
        }
    }
    fade_ring_positions(source, size, length, fade, accum, peak, alpha, first, length);
}

#else

void fade_ring_wide(const float*, const float*, int, const RowFalloffs&, float*, float*, float*, float*) {}

#endif
