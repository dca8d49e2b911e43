// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// A block of sixteen consecutive targets of a row held in AVX-512 registers
// while origins add their contributions: a vector per channel and one of
// peaks, target i in lane i. Shared by the ring and the ray smears that go
// target by target; each lane rounds exactly as the origin-by-origin
// kernels do for its target.
#pragma once

#if defined(__GNUC__) && (defined(__x86_64__) || defined(_M_X64))
#include <immintrin.h>

#include <cstddef>

namespace held_avx512 {

constexpr int LANES = 16;

struct HeldBlock {
    __m512 red, green, blue, weight;
    __m512 peak;
};

// What an origin spreads, in every lane: its faded opacity u and colour.
struct OriginColour {
    __m512 u, red, green, blue;
};

__attribute__((target("avx512f"), always_inline)) inline OriginColour origin_colour(float u, const float* colour) {
    return {_mm512_set1_ps(u), _mm512_set1_ps(colour[0]), _mm512_set1_ps(colour[1]), _mm512_set1_ps(colour[2])};
}

// The lane numbers 0 to 15: target i of a block.
__attribute__((target("avx512f"), always_inline)) inline __m512i block_lanes() {
    return _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
}

// The table entry ⌊s × inverse⌋ of each lane's step s, formed as
// table_step forms it.
__attribute__((target("avx512f"), always_inline)) inline __m512i table_entries(__m512i steps, float inverse) {
    return _mm512_maskz_cvttps_epi32(0xFFFF,
                                     _mm512_mul_ps(_mm512_maskz_cvtepi32_ps(0xFFFF, steps), _mm512_set1_ps(inverse)));
}

// accum + spread with the spread as the instruction's first source (in the
// lanes of `mask`): where both are NaN an x86 addition returns its first
// source's, and the origin-by-origin kernels keep the contribution's. A
// compiler may put the operands of an addition either way round, so the
// order is written out.
__attribute__((target("avx512f"), always_inline)) inline __m512 add_spread(__m512 accum, __m512 spread) {
    __asm__("vaddps %0, %1, %0" : "+v"(accum) : "v"(spread));
    return accum;
}

__attribute__((target("avx512f"), always_inline)) inline __m512 add_spread(__m512 accum, __mmask16 mask,
                                                                           __m512 spread) {
    __asm__("vaddps %0, %1, %0%{%2%}" : "+v"(accum) : "v"(spread), "Yk"(mask));
    return accum;
}

// The peak raised to w (w > peak ? w : peak, the scalar kernel's
// comparison), the channels += w × colour and the weight += w (w × 1 is
// w), in the lanes of `mask` (all of them when `Full`).
template <bool Full>
__attribute__((target("avx512f"), always_inline)) inline void add_weights(HeldBlock& held, __m512 w, __mmask16 mask,
                                                                          const OriginColour& origin) {
    const __m512 red = _mm512_mul_ps(w, origin.red);
    const __m512 green = _mm512_mul_ps(w, origin.green);
    const __m512 blue = _mm512_mul_ps(w, origin.blue);
    if constexpr (Full) {
        (void)mask;
        held.peak = _mm512_maskz_max_ps(0xFFFF, w, held.peak);
        held.red = add_spread(held.red, red);
        held.green = add_spread(held.green, green);
        held.blue = add_spread(held.blue, blue);
        held.weight = add_spread(held.weight, w);
    } else {
        held.peak = _mm512_mask_max_ps(held.peak, mask, w, held.peak);
        held.red = add_spread(held.red, mask, red);
        held.green = add_spread(held.green, mask, green);
        held.blue = add_spread(held.blue, mask, blue);
        held.weight = add_spread(held.weight, mask, w);
    }
}

// Where each lane's four channels lie among sixteen RGBA targets.
__attribute__((target("avx512f"), always_inline)) inline __m512i channel_offsets() {
    return _mm512_setr_epi32(0, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44, 48, 52, 56, 60);
}

// The block of targets first .. first + 15 of `valid` (the others hold 0
// and are never stored), taken from and put back into the row's RGBA sums
// and peaks: once per block and row, so gathers serve.
__attribute__((target("avx512f"), always_inline)) inline HeldBlock load_block(const float* accum, const float* peak,
                                                                              std::ptrdiff_t first, __mmask16 valid) {
    const float* sums = accum + 4 * first;
    const __m512i at = channel_offsets();
    const __m512 zero = _mm512_setzero_ps();
    return {_mm512_mask_i32gather_ps(zero, valid, at, sums, 4), _mm512_mask_i32gather_ps(zero, valid, at, sums + 1, 4),
            _mm512_mask_i32gather_ps(zero, valid, at, sums + 2, 4),
            _mm512_mask_i32gather_ps(zero, valid, at, sums + 3, 4), _mm512_maskz_loadu_ps(valid, peak + first)};
}

__attribute__((target("avx512f"), always_inline)) inline void store_block(const HeldBlock& held, float* accum,
                                                                          float* peak, std::ptrdiff_t first,
                                                                          __mmask16 valid) {
    float* sums = accum + 4 * first;
    const __m512i at = channel_offsets();
    _mm512_mask_i32scatter_ps(sums, valid, at, held.red, 4);
    _mm512_mask_i32scatter_ps(sums + 1, valid, at, held.green, 4);
    _mm512_mask_i32scatter_ps(sums + 2, valid, at, held.blue, 4);
    _mm512_mask_i32scatter_ps(sums + 3, valid, at, held.weight, 4);
    _mm512_mask_storeu_ps(peak + first, valid, held.peak);
}

}  // namespace held_avx512

#endif
