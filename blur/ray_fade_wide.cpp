// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "blur/ray_fade_wide.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "blur/lanes_avx2.h"
#include "blur/row_reach.h"

#if defined(QEL_LANES_AVX2)

namespace {

using namespace lanes_avx2;

bool same_bits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Whether positions k .. k + 7 fade in lanes: one usable fade factor, every
// opacity non-zero and a number, and the same reaches for all eight.
bool lanes_share(const float* opacity, const float* size, int length, const RowFalloffs& fade, int k) {
    const float s = size[k];
    if (s == 0.0f || std::isnan(s)) {
        return false;
    }
    for (int i = 0; i < 8; ++i) {
        if (!same_bits(size[k + i], s) || opacity[k + i] == 0.0f || std::isnan(opacity[k + i])) {
            return false;
        }
    }
    return reach(fade.down_count, s, k) == reach(fade.down_count, s, k + 7) &&
           reach(fade.up_count, s, length - k) == reach(fade.up_count, s, length - k - 7);
}

__attribute__((target("avx2"))) void fade_lanes(const float* source, const float* opacity, float s, int length,
                                                const RowFalloffs& fade, int k, float* accum, float* peak,
                                                float* alpha) {
    __m256 sum = _mm256_loadu_ps(opacity + k);
    float weight_sum = 1.0f;
    const float inverse = 1.0f / s;
    const int n = reach(fade.down_count, s, k);
    for (int j = 1; j < n; ++j) {
        const float w = fade.down_weights[table_step(j, inverse)];
        sum = _mm256_add_ps(sum, _mm256_mul_ps(_mm256_set1_ps(w), _mm256_loadu_ps(opacity + k - j)));
        weight_sum += w;
    }
    const int m = reach(fade.up_count, s, length - k);
    for (int j = 1; j < m; ++j) {
        const float w = fade.up_weights[table_step(j, inverse)];
        sum = _mm256_add_ps(sum, _mm256_mul_ps(_mm256_set1_ps(w), _mm256_loadu_ps(opacity + k + j)));
        weight_sum += w;
    }
    const __m256 f = _mm256_div_ps(sum, _mm256_set1_ps(weight_sum));
    const float* pixel[8];
    for (int i = 0; i < 8; ++i) {
        pixel[i] = source + 4 * static_cast<std::ptrdiff_t>(k + i);
    }
    const Channels colour = load_pixels(pixel);
    store_pixels(accum + 4 * static_cast<std::ptrdiff_t>(k),
                 {_mm256_mul_ps(f, colour.r), _mm256_mul_ps(f, colour.g), _mm256_mul_ps(f, colour.b), f});
    _mm256_storeu_ps(peak + k, f);
    _mm256_storeu_ps(alpha + k, f);
}

}  // namespace

void fade_ray_wide(const float* source, const float* size, int length, const RowFalloffs& fade, float* scratch,
                   float* accum, float* peak, float* alpha) {
    for (int k = 0; k < length; ++k) {
        scratch[k] = source[4 * static_cast<std::ptrdiff_t>(k) + 3];
    }
    int k = 0;
    while (k < length) {
        if (k + 8 <= length && lanes_share(scratch, size, length, fade, k)) {
            fade_lanes(source, scratch, size[k], length, fade, k, accum, peak, alpha);
            k += 8;
        } else {
            fade_ray_positions(source, size, length, fade, accum, peak, alpha, k, k + 1);
            ++k;
        }
    }
}

#else

void fade_ray_wide(const float* source, const float* size, int length, const RowFalloffs& fade, float*,
                   float* accum, float* peak, float* alpha) {
    fade_ray(source, size, length, fade, accum, peak, alpha);
}

#endif
