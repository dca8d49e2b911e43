// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "blur/row_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "blur/fade_result.h"
#include "blur/row_reach.h"

#if defined(__SSE2__)
#include <immintrin.h>
// The AVX-512 operations are written in their zero-masked forms with every
// lane set (a gather with a zero pass-through): the same instructions as the
// unmasked forms, whose GCC 12 intrinsics start from an undefined vector.
#endif

namespace {

// Calls body(j, p) for the steps j = 1 .. n − 1 from position k towards lower
// indices, p = k − j taken around a row of `length` positions, j ascending.
// The row is walked in contiguous runs; on a ray (n ≤ k) there is one run.
template <typename Body>
inline void walk_down(int k, int n, int length, Body&& body) {
    int j = 1;
    int p = k == 0 ? length - 1 : k - 1;
    while (j < n) {
        const int run = std::min(n - j, p + 1);
        for (int t = 0; t < run; ++t) {
            body(j + t, p - t);
        }
        j += run;
        p = length - 1;
    }
}

// As walk_down towards higher indices, p = k + j around the row.
template <typename Body>
inline void walk_up(int k, int n, int length, Body&& body) {
    int j = 1;
    int p = k + 1 == length ? 0 : k + 1;
    while (j < n) {
        const int run = std::min(n - j, length - p);
        for (int t = 0; t < run; ++t) {
            body(j + t, p + t);
        }
        j += run;
        p = 0;
    }
}

template <bool Ring>
void fade_row(const float* source, const float* size, int length, const RowFalloffs& fade,
              float* accum, float* peak, float* alpha, int first, int end) {
    for (int k = first; k < end; ++k) {
        const float* own = source + 4 * static_cast<std::ptrdiff_t>(k);
        float* seed = accum + 4 * static_cast<std::ptrdiff_t>(k);
        const float opacity = own[3];
        const float s = size[k];
        if (opacity == 0.0f || s == 0.0f || std::isnan(opacity) || std::isnan(s)) {
            store_unfaded(seed, peak + k, alpha + k);
            continue;
        }
        float sum = opacity;
        float weight_sum = 1.0f;
        const float inverse = 1.0f / s;
        const int n = reach(fade.down_count, s, Ring ? MAX_RING_STEPS : k);
        walk_down(k, n, length, [&](int j, int p) {
            const float w = fade.down_weights[table_step(j, inverse)];
            sum += w * source[4 * static_cast<std::ptrdiff_t>(p) + 3];
            weight_sum += w;
        });
        const int m = reach(fade.up_count, s, Ring ? MAX_RING_STEPS : length - k);
        walk_up(k, m, length, [&](int j, int p) {
            const float w = fade.up_weights[table_step(j, inverse)];
            sum += w * source[4 * static_cast<std::ptrdiff_t>(p) + 3];
            weight_sum += w;
        });
        store_faded(own, sum / weight_sum, seed, peak + k, alpha + k);
    }
}

// The colour an origin spreads, as the four factors of its contribution:
// w × red, w × green, w × blue and w × 1 = w.
struct Spread {
#if defined(__SSE2__)
    __m128 colour;
#else
    float colour[4];
#endif
};

inline Spread spread_of(float red, float green, float blue) {
#if defined(__SSE2__)
    return {_mm_setr_ps(red, green, blue, 1.0f)};
#else
    return {{red, green, blue, 1.0f}};
#endif
}

// One origin's contributions to `count` consecutive targets p0, p0 + Dir, ...
// for the steps j0, j0 + 1, ...: weight w = u × table entry ⌊j / h⌋ (entry j
// when the reciprocal of h is exactly 1), accum += w × (colour, 1) and the
// peak raised to w. The four channels of a target are added in one vector
// operation, each lane rounding exactly as the scalar product and sum would.
template <int Dir, bool Unit>
inline void spread_run(float* accum, float* peak, int p0, int j0, int count, const float* weights,
                       float u, float inverse, const Spread& spread) {
    float* target = accum + 4 * static_cast<std::ptrdiff_t>(p0);
    float* top = peak + p0;
    for (int t = 0; t < count; ++t) {
        const int j = j0 + t;
        const float w = u * weights[Unit ? j : table_step(j, inverse)];
#if defined(__SSE2__)
        const __m128 wv = _mm_set1_ps(w);
        _mm_storeu_ps(target, _mm_add_ps(_mm_loadu_ps(target), _mm_mul_ps(wv, spread.colour)));
        // max_ss(w, peak) is w > peak ? w : peak, also for NaN and signed zeros.
        _mm_store_ss(top, _mm_max_ss(wv, _mm_load_ss(top)));
#else
        target[0] += w * spread.colour[0];
        target[1] += w * spread.colour[1];
        target[2] += w * spread.colour[2];
        target[3] += w;
        if (w > *top) {
            *top = w;
        }
#endif
        target += 4 * Dir;
        top += Dir;
    }
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(_M_X64))
#define QEL_X86_SMEAR 1

// spread_run for the first ⌊count / 4⌋ × 4 targets, four at a time: the four
// weights in one vector (a gather of the table steps when the reciprocal of h
// is not 1), the four peaks in one maximum, and two targets per 256-bit add.
// Every lane does what spread_run does for its target, in the same rounding;
// the targets are distinct, so their order within the block is free. Returns
// the number of targets handled.
template <int Dir, bool Unit>
__attribute__((target("avx2"))) int spread_blocks_avx2(float* accum, float* peak, int p0, int j0,
                                                        int count, const float* weights, float u,
                                                        float inverse, __m128 colour) {
    const int blocks = count / 4 * 4;
    const __m256 colour2 = _mm256_insertf128_ps(_mm256_castps128_ps256(colour), colour, 1);
    const __m128 uv = _mm_set1_ps(u);
    const __m128 inv = _mm_set1_ps(inverse);
    // In-lane selections from the four weights held in both halves: for the
    // targets at the lower and at the higher addresses of each pair.
    const __m256i first_pair = Dir > 0 ? _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1)
                                       : _mm256_setr_epi32(3, 3, 3, 3, 2, 2, 2, 2);
    const __m256i second_pair = Dir > 0 ? _mm256_setr_epi32(2, 2, 2, 2, 3, 3, 3, 3)
                                        : _mm256_setr_epi32(1, 1, 1, 1, 0, 0, 0, 0);
    for (int t = 0; t < blocks; t += 4) {
        const int j = j0 + t;
        __m128 table;
        if constexpr (Unit) {
            table = _mm_loadu_ps(weights + j);
        } else {
            const __m128 steps = _mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(j), _mm_setr_epi32(0, 1, 2, 3)));
            table = _mm_i32gather_ps(weights, _mm_cvttps_epi32(_mm_mul_ps(steps, inv)), 4);
        }
        const __m128 w = _mm_mul_ps(uv, table);
        int lowest = p0 + t;  // the block's target at the lowest address
        __m128 in_memory_order = w;
        if constexpr (Dir < 0) {
            in_memory_order = _mm_shuffle_ps(w, w, _MM_SHUFFLE(0, 1, 2, 3));  // step j + 3 first
            lowest = p0 - t - 3;
        }
        float* top = peak + lowest;
        _mm_storeu_ps(top, _mm_max_ps(in_memory_order, _mm_loadu_ps(top)));
        float* target = accum + 4 * static_cast<std::ptrdiff_t>(lowest);
        const __m256 both = _mm256_insertf128_ps(_mm256_castps128_ps256(w), w, 1);
        _mm256_storeu_ps(target, _mm256_add_ps(_mm256_loadu_ps(target),
                                               _mm256_mul_ps(_mm256_permutevar_ps(both, first_pair), colour2)));
        _mm256_storeu_ps(target + 8, _mm256_add_ps(_mm256_loadu_ps(target + 8),
                                                   _mm256_mul_ps(_mm256_permutevar_ps(both, second_pair), colour2)));
    }
    return blocks;
}

// spread_blocks_avx2 sixteen targets at a time: the sixteen weights in one
// vector, the sixteen peaks in one maximum, four targets per 512-bit add.
// Every lane rounds as spread_run does for its target.
template <int Dir, bool Unit>
__attribute__((target("avx512f"))) int spread_blocks_avx512(float* accum, float* peak, int p0, int j0,
                                                            int count, const float* weights, float u,
                                                            float inverse, __m128 colour) {
    const int blocks = count / 16 * 16;
    const __m512 colour4 = _mm512_maskz_broadcast_f32x4(0xFFFF, colour);
    const __m512 uv = _mm512_set1_ps(u);
    const __m512 inv = _mm512_set1_ps(inverse);
    const __m512i lanes = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m512i reversed = _mm512_setr_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    // Each target's weight four times, for the targets 0-3, 4-7, 8-11 and
    // 12-15 of the block in memory order.
    const __m512i quarter[4] = {
        _mm512_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3),
        _mm512_setr_epi32(4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 7, 7, 7, 7),
        _mm512_setr_epi32(8, 8, 8, 8, 9, 9, 9, 9, 10, 10, 10, 10, 11, 11, 11, 11),
        _mm512_setr_epi32(12, 12, 12, 12, 13, 13, 13, 13, 14, 14, 14, 14, 15, 15, 15, 15)};
    for (int t = 0; t < blocks; t += 16) {
        const int j = j0 + t;
        __m512 table;
        if constexpr (Unit) {
            table = _mm512_loadu_ps(weights + j);
        } else {
            const __m512 steps = _mm512_maskz_cvtepi32_ps(0xFFFF, _mm512_add_epi32(_mm512_set1_epi32(j), lanes));
            table = _mm512_mask_i32gather_ps(_mm512_setzero_ps(), 0xFFFF, _mm512_maskz_cvttps_epi32(0xFFFF, _mm512_mul_ps(steps, inv)), weights, 4);
        }
        __m512 w = _mm512_mul_ps(uv, table);
        int lowest = p0 + t;
        if constexpr (Dir < 0) {
            w = _mm512_maskz_permutexvar_ps(0xFFFF, reversed, w);  // step j + 15 first
            lowest = p0 - t - 15;
        }
        float* top = peak + lowest;
        _mm512_storeu_ps(top, _mm512_maskz_max_ps(0xFFFF, w, _mm512_loadu_ps(top)));
        float* target = accum + 4 * static_cast<std::ptrdiff_t>(lowest);
        for (int q = 0; q < 4; ++q) {
            const __m512 spread = _mm512_mul_ps(_mm512_maskz_permutexvar_ps(0xFFFF, quarter[q], w), colour4);
            _mm512_storeu_ps(target + 16 * q, _mm512_add_ps(_mm512_loadu_ps(target + 16 * q), spread));
        }
    }
    return blocks;
}

#endif

template <bool Ring, bool Unit, int Width>
inline void smear_origin(int k, int n, int m, int length, const RowFalloffs& smear, float u,
                         float inverse, const Spread& spread, float* accum, float* peak) {
    // Towards lower indices, then towards higher ones, each in runs that end
    // at the row's ends (on a ring the next run starts at the other end).
    int j = 1;
    int p = k == 0 ? length - 1 : k - 1;
    while (j < n) {
        const int run = std::min(n - j, p + 1);
        int done = 0;
#if defined(QEL_X86_SMEAR)
        if constexpr (Width >= 2) {
            done = spread_blocks_avx512<-1, Unit>(accum, peak, p, j, run, smear.down_weights, u, inverse,
                                                  spread.colour);
        }
        if constexpr (Width >= 1) {
            done += spread_blocks_avx2<-1, Unit>(accum, peak, p - done, j + done, run - done,
                                                 smear.down_weights, u, inverse, spread.colour);
        }
#endif
        spread_run<-1, Unit>(accum, peak, p - done, j + done, run - done, smear.down_weights, u,
                             inverse, spread);
        j += run;
        p = length - 1;
    }
    j = 1;
    p = k + 1 == length ? 0 : k + 1;
    while (j < m) {
        const int run = std::min(m - j, length - p);
        int done = 0;
#if defined(QEL_X86_SMEAR)
        if constexpr (Width >= 2) {
            done = spread_blocks_avx512<1, Unit>(accum, peak, p, j, run, smear.up_weights, u, inverse,
                                                 spread.colour);
        }
        if constexpr (Width >= 1) {
            done += spread_blocks_avx2<1, Unit>(accum, peak, p + done, j + done, run - done,
                                                smear.up_weights, u, inverse, spread.colour);
        }
#endif
        spread_run<1, Unit>(accum, peak, p + done, j + done, run - done, smear.up_weights, u, inverse,
                            spread);
        j += run;
        p = 0;
    }
    (void)Ring;
}

template <bool Ring>
void smear_row(const float* source, const uint8_t* emit, const float* alpha,
               const float* length_factor, int length, const RowFalloffs& smear, SmearKernel kernel,
               float* accum, float* peak) {
    for (int k = 0; k < length; ++k) {
        const float u = alpha[k];
        const float h = length_factor[k];
        if (emit[k] != 1 || u == 0.0f || h == 0.0f) {
            continue;
        }
        const float* own = source + 4 * static_cast<std::ptrdiff_t>(k);
        const Spread spread = spread_of(own[0], own[1], own[2]);
        const float inverse = 1.0f / h;
        const int n = reach(smear.down_count, h, Ring ? MAX_RING_STEPS : k);
        const int m = reach(smear.up_count, h, Ring ? MAX_RING_STEPS : length - k);
        const bool unit = inverse == 1.0f;
        if (kernel == SmearKernel::AVX512) {
            (unit ? smear_origin<Ring, true, 2> : smear_origin<Ring, false, 2>)(k, n, m, length, smear, u,
                                                                                inverse, spread, accum, peak);
        } else if (kernel == SmearKernel::AVX2) {
            (unit ? smear_origin<Ring, true, 1> : smear_origin<Ring, false, 1>)(k, n, m, length, smear, u,
                                                                                inverse, spread, accum, peak);
        } else {
            (unit ? smear_origin<Ring, true, 0> : smear_origin<Ring, false, 0>)(k, n, m, length, smear, u,
                                                                                inverse, spread, accum, peak);
        }
    }
}

}  // namespace

void fade_ray(const float* source, const float* size, int length, const RowFalloffs& fade,
              float* accum, float* peak, float* alpha) {
    fade_row<false>(source, size, length, fade, accum, peak, alpha, 0, length);
}

void fade_ring(const float* source, const float* size, int length, const RowFalloffs& fade,
               float* accum, float* peak, float* alpha) {
    fade_row<true>(source, size, length, fade, accum, peak, alpha, 0, length);
}

void fade_ray_positions(const float* source, const float* size, int length, const RowFalloffs& fade,
                        float* accum, float* peak, float* alpha, int first, int end) {
    fade_row<false>(source, size, length, fade, accum, peak, alpha, first, end);
}

void fade_ring_positions(const float* source, const float* size, int length, const RowFalloffs& fade,
                         float* accum, float* peak, float* alpha, int first, int end) {
    fade_row<true>(source, size, length, fade, accum, peak, alpha, first, end);
}

void smear_ray(const float* source, const uint8_t* emit, const float* alpha,
               const float* length_factor, int length, const RowFalloffs& smear, SmearKernel kernel,
               float* accum, float* peak) {
    smear_row<false>(source, emit, alpha, length_factor, length, smear, kernel, accum, peak);
}

void smear_ring(const float* source, const uint8_t* emit, const float* alpha,
                const float* length_factor, int length, const RowFalloffs& smear, SmearKernel kernel,
                float* accum, float* peak) {
    smear_row<true>(source, emit, alpha, length_factor, length, smear, kernel, accum, peak);
}

void resolve_row(float* source, const float* accum, const float* peak, int length) {
    for (int e = 0; e < length; ++e) {
        float* out = source + 4 * static_cast<std::ptrdiff_t>(e);
        const float* sums = accum + 4 * static_cast<std::ptrdiff_t>(e);
        const float p = peak[e];
        if (p != 0.0f) {
            out[0] = sums[0] / sums[3];
            out[1] = sums[1] / sums[3];
            out[2] = sums[2] / sums[3];
        } else {
            out[0] = out[1] = out[2] = 0.0f;
        }
        out[3] = p;
    }
}
