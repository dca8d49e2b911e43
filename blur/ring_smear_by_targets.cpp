// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "blur/ring_smear_by_targets.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <new>

#include "blur/row_reach.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(_M_X64))
#include "blur/held_block_avx512.h"
// The AVX-512 operations are written in their zero-masked forms with every
// lane set (a gather with a zero pass-through): the same instructions as the
// unmasked forms, whose GCC 12 intrinsics start from an undefined vector.
#define QEL_RING_BY_TARGETS 1
#endif

bool ring_reaches_are_long(const uint8_t* emit, const float* alpha, const float* length_factor,
                           int length, const RowFalloffs& smear, SmearKernel kernel) {
    int64_t active = 0;
    int64_t steps = 0;
    for (int k = 0; k < length; ++k) {
        const float h = length_factor[k];
        if (emit[k] != 1 || alpha[k] == 0.0f || h == 0.0f) {
            continue;
        }
        ++active;
        steps += reach(smear.down_count, h, MAX_RING_STEPS) + reach(smear.up_count, h, MAX_RING_STEPS);
    }
    // Every origin visits every span of targets; that is cheap only when its
    // contributions cover much of the ring: on average the whole ring where
    // the ring's accumulators fit the nearest caches (then origin by origin
    // is fast too), half of it on the long rings of high Qualities
    // (measured by the smear benchmark BM_RingSmearReach). AVX2 visits
    // every origin once per 16 targets rather than 64, and takes the held
    // smear from three fifths of the ring on long rings and four fifths on
    // the others (measured the same way).
    const bool long_ring = length >= 8192;
    const int64_t needed = kernel == SmearKernel::AVX512 ? (long_ring ? length / 2 : length)
                                                         : (long_ring ? length * 3 / 5 : length * 4 / 5);
    return active > 0 && steps >= active * needed;
}

bool build_strided_falloffs(const RowFalloffs& smear, SmearKernel kernel, StridedFalloffs& strided) {
    (void)kernel;  // both versions read the same table
    const int down_count = std::max(smear.down_count, 0);
    strided = StridedFalloffs{};
    strided.down_backwards.reset(new (std::nothrow) float[static_cast<std::size_t>(down_count) + 1]);
    if (!strided.down_backwards) {
        return false;
    }
    for (int x = 0; x <= down_count; ++x) {
        strided.down_backwards[x] = smear.down_weights[down_count - x];
    }
    return true;
}

#if defined(QEL_RING_BY_TARGETS)

namespace {

using held_avx512::HeldBlock;
using held_avx512::LANES;                  // targets per block
constexpr int SPAN = 4 * LANES;            // four blocks held in registers at once

// What an origin spreads, in every lane, and the reciprocal of its length
// factor for the table steps.
struct OriginSpread {
    held_avx512::OriginColour colour;
    float inverse;
    bool unit;
};

// A lap in which all sixteen targets receive a step and the length factor
// is 1: sixteen table entries, already in target order, in one load.
__attribute__((target("avx512f"), always_inline)) inline void add_full_lap(HeldBlock& held, const float* entries,
                                                                           const OriginSpread& origin) {
    held_avx512::add_weights<true>(held, _mm512_mul_ps(origin.colour.u, _mm512_loadu_ps(entries)), 0xFFFF,
                                   origin.colour);
}

// Any other lap: target i of the first `lanes` receives step J_i = its
// lap-0 step (offset + Dir × i taken into [0, length)) + `shift` where
// 1 ≤ J_i < reach; the entry ⌊J_i / h⌋ comes from the 32 plain-table entries
// from `window` when that is not −1, else it is gathered.
template <int Dir>
__attribute__((target("avx512f"), always_inline)) inline void add_masked_lap(HeldBlock& held, int offset,
                                                                             int lanes, int shift,
                                                                             int reach_steps, int length,
                                                                             const float* weights, int window,
                                                                             const OriginSpread& origin) {
    const __m512i target = held_avx512::block_lanes();
    __m512i steps = Dir > 0 ? _mm512_add_epi32(_mm512_set1_epi32(offset), target)
                            : _mm512_sub_epi32(_mm512_set1_epi32(offset), target);
    const __mmask16 negative = _mm512_cmplt_epi32_mask(steps, _mm512_setzero_si512());
    steps = _mm512_mask_add_epi32(steps, negative, steps, _mm512_set1_epi32(length));
    steps = _mm512_add_epi32(steps, _mm512_set1_epi32(shift));
    const __mmask16 valid = _mm512_cmplt_epi32_mask(target, _mm512_set1_epi32(lanes));
    const __mmask16 mask = _mm512_mask_cmplt_epi32_mask(
        _mm512_mask_cmpge_epi32_mask(valid, steps, _mm512_set1_epi32(1)), steps, _mm512_set1_epi32(reach_steps));
    if (mask == 0) {
        return;
    }
    const __m512i entries =
        origin.unit ? steps
                    : held_avx512::table_entries(steps, origin.inverse);
    __m512 table;
    if (window >= 0) {
        // All entries lie in the 32 from `window`: two loads and a permute.
        const __m512 first = _mm512_loadu_ps(weights + window);
        const __m512 second = _mm512_loadu_ps(weights + window + LANES);
        table = _mm512_permutex2var_ps(first, _mm512_sub_epi32(entries, _mm512_set1_epi32(window)), second);
    } else {
        table = _mm512_mask_i32gather_ps(_mm512_setzero_ps(), mask, entries, weights, 4);
    }
    const __m512 w = _mm512_mul_ps(origin.colour.u, table);
    if (mask == 0xFFFF) {
        held_avx512::add_weights<true>(held, w, mask, origin.colour);
    } else {
        held_avx512::add_weights<false>(held, w, mask, origin.colour);
    }
}

// The lowest step any of the first `lanes` targets receives in lap 0, given
// target 0's step `offset` in (−length, length) before it is taken into
// [0, length); target i's is offset + Dir × i.
template <int Dir>
inline int lowest_base(int offset, int lanes, int length) {
    const int last = offset + Dir * (lanes - 1);
    const int low = std::min(offset, last);
    const int high = std::max(offset, last);
    if (low >= 0) {
        return low;
    }
    if (high < 0) {
        return low + length;
    }
    return 0;  // the block holds the step 0, the origin's own position
}

// One direction's falloff: the plain table with its count, and the table
// in target order (the up table itself, or the down table backwards).
struct DirectionTables {
    const float* weights;
    int count;
    const float* strided;
};

// A lap in which all sixteen targets receive a step (target i step
// lane0 + Dir × i) and the length factor h is not 1 but 1/2 or more: the
// entries ⌊j / h⌋ then span at most 32 table entries, read with two loads
// and a permute where they lie inside the table, else gathered.
template <int Dir>
__attribute__((target("avx512f"), always_inline)) inline void add_stretched_lap(HeldBlock& held, int lane0,
                                                                                const DirectionTables& tables,
                                                                                const OriginSpread& origin) {
    const __m512i target = held_avx512::block_lanes();
    const __m512i steps = Dir > 0 ? _mm512_add_epi32(_mm512_set1_epi32(lane0), target)
                                  : _mm512_sub_epi32(_mm512_set1_epi32(lane0), target);
    const __m512i entries = held_avx512::table_entries(steps, origin.inverse);
    const int lowest = Dir > 0 ? lane0 : lane0 - (LANES - 1);
    const int first_entry = table_step(lowest, origin.inverse);
    __m512 table;
    if (table_step(lowest + (LANES - 1), origin.inverse) - first_entry < 2 * LANES &&
        first_entry + (2 * LANES - 1) <= tables.count) {
        const float* window = tables.weights + first_entry;
        table = _mm512_permutex2var_ps(_mm512_loadu_ps(window), _mm512_sub_epi32(entries, _mm512_set1_epi32(first_entry)),
                                       _mm512_loadu_ps(window + LANES));
    } else {
        table = _mm512_mask_i32gather_ps(_mm512_setzero_ps(), 0xFFFF, entries, tables.weights, 4);
    }
    held_avx512::add_weights<true>(held, _mm512_mul_ps(origin.colour.u, table), 0xFFFF, origin.colour);
}

// One lap of one direction of one origin into one block whose target 0
// has the lap-0 step `offset` (before it is taken into [0, length)).
template <int Dir>
__attribute__((target("avx512f"), always_inline)) inline void add_block_lap(HeldBlock& held, int offset, int lanes,
                                                                            int shift, int reach_steps, int length,
                                                                            const DirectionTables& tables,
                                                                            const OriginSpread& origin) {
    if (lanes == 0) {
        return;
    }
    const int lowest = lowest_base<Dir>(offset, lanes, length) + shift;
    if (lowest >= reach_steps) {
        return;
    }
    const int highest = lowest + (LANES - 1);
    const int last = offset + Dir * (lanes - 1);
    // Sixteen targets whose steps do not pass the ring's end take sixteen
    // consecutive steps.
    const bool consecutive = lanes == LANES && (offset >= 0) == (last >= 0);
    if (consecutive && origin.unit && lowest >= 1 && highest < reach_steps && highest <= tables.count) {
        // Towards growing angles target i takes step lowest + i, towards
        // falling angles highest − i, entry count − highest + i of the table
        // backwards.
        add_full_lap(held, tables.strided + (Dir > 0 ? lowest : tables.count - highest), origin);
        return;
    }
    // With a length factor of 1/2 or more, the entries ⌊j / h⌋ of sixteen
    // consecutive steps span at most 32 table entries.
    int window = -1;
    if (consecutive && !origin.unit && origin.inverse <= 2.0f) {
        const int first_entry = table_step(lowest, origin.inverse);
        if (table_step(highest, origin.inverse) - first_entry < 2 * LANES &&
            first_entry + (2 * LANES - 1) <= tables.count) {
            window = first_entry;
        }
    }
    add_masked_lap<Dir>(held, offset, lanes, shift, reach_steps, length, tables.weights, window, origin);
}

// The four blocks of a span.
struct HeldSpan {
    HeldBlock block0, block1, block2, block3;
};

// All laps of one direction of one origin into the span, laps (and so
// steps) ascending for every target. `offset` is the lap-0 step of the
// span's first target before it is taken into [0, length). Where all
// sixteen targets of all four blocks take consecutive entries, one test
// serves the four.
template <int Dir>
__attribute__((target("avx512f"), always_inline)) inline void add_direction(HeldSpan& held, const int* lanes,
                                                                            int span_lanes, int offset,
                                                                            int reach_steps, int length,
                                                                            const DirectionTables& tables,
                                                                            const OriginSpread& origin) {
    if (reach_steps < 2) {
        return;
    }
    const int low = lowest_base<Dir>(offset, span_lanes, length);
    const int last = offset + Dir * (span_lanes - 1);
    const bool consecutive = span_lanes == SPAN && (offset >= 0) == (last >= 0);
    for (int shift = 0; low + shift < reach_steps; shift += length) {
        const int lowest = low + shift;
        const int highest = lowest + (SPAN - 1);
        const bool full = consecutive && lowest >= 1 && highest < reach_steps;
        if (full && origin.unit && highest <= tables.count) {
            // Target i of the span takes entry lowest + i of the up table,
            // or count − highest + i of the down table backwards.
            const float* entries = tables.strided + (Dir > 0 ? lowest : tables.count - highest);
            add_full_lap(held.block0, entries, origin);
            add_full_lap(held.block1, entries + LANES, origin);
            add_full_lap(held.block2, entries + 2 * LANES, origin);
            add_full_lap(held.block3, entries + 3 * LANES, origin);
        } else if (full && !origin.unit && origin.inverse <= 2.0f) {
            // Block b's target i takes step lane0 + Dir × i, lane0 counted
            // from the span's lowest step (growing) or highest (falling).
            const int lane0 = Dir > 0 ? lowest : highest;
            add_stretched_lap<Dir>(held.block0, lane0, tables, origin);
            add_stretched_lap<Dir>(held.block1, lane0 + Dir * LANES, tables, origin);
            add_stretched_lap<Dir>(held.block2, lane0 + Dir * 2 * LANES, tables, origin);
            add_stretched_lap<Dir>(held.block3, lane0 + Dir * 3 * LANES, tables, origin);
        } else {
            add_block_lap<Dir>(held.block0, offset, lanes[0], shift, reach_steps, length, tables, origin);
            add_block_lap<Dir>(held.block1, offset + Dir * LANES, lanes[1], shift, reach_steps, length, tables,
                               origin);
            add_block_lap<Dir>(held.block2, offset + Dir * 2 * LANES, lanes[2], shift, reach_steps, length, tables,
                               origin);
            add_block_lap<Dir>(held.block3, offset + Dir * 3 * LANES, lanes[3], shift, reach_steps, length, tables,
                               origin);
        }
    }
}

// Where a block's sixteen targets start and how many lie on the ring.
struct BlockPlace {
    std::ptrdiff_t first;
    int lanes;
    __mmask16 valid;
};

BlockPlace place_block(int first, int length) {
    const int lanes = std::clamp(length - first, 0, LANES);
    return {first, lanes, static_cast<__mmask16>((1u << lanes) - 1u)};
}

__attribute__((target("avx512f"), always_inline)) inline HeldBlock load_block(const BlockPlace& at,
                                                                              const float* accum,
                                                                              const float* peak) {
    if (at.lanes == 0) {
        // A block wholly past the ring's end holds nothing and is never stored.
        return {_mm512_setzero_ps(), _mm512_setzero_ps(), _mm512_setzero_ps(), _mm512_setzero_ps(),
                _mm512_setzero_ps()};
    }
    return held_avx512::load_block(accum, peak, at.first, at.valid);
}

__attribute__((target("avx512f"), always_inline)) inline void store_block(const BlockPlace& at,
                                                                          const HeldBlock& held,
                                                                          float* accum, float* peak) {
    if (at.lanes != 0) {
        held_avx512::store_block(held, accum, peak, at.first, at.valid);
    }
}

// Four blocks of targets from `span_start` through every origin of the
// ring. Towards falling angles origin k reaches target q at step k − q
// around the ring, towards growing angles at q − k.
__attribute__((target("avx512f"))) void smear_span(const RingOrigin* origins, int origin_count, int length,
                                                   const RowFalloffs& smear, const StridedFalloffs& strided,
                                                   float* accum, float* peak, int span_start) {
    const DirectionTables down_tables{smear.down_weights, smear.down_count, strided.down_backwards.get()};
    const DirectionTables up_tables{smear.up_weights, smear.up_count, smear.up_weights};
    const BlockPlace at0 = place_block(span_start, length);
    const BlockPlace at1 = place_block(span_start + LANES, length);
    const BlockPlace at2 = place_block(span_start + 2 * LANES, length);
    const BlockPlace at3 = place_block(span_start + 3 * LANES, length);
    const int lanes[4] = {at0.lanes, at1.lanes, at2.lanes, at3.lanes};
    const int span_lanes = std::min(SPAN, length - span_start);
    HeldSpan held{load_block(at0, accum, peak), load_block(at1, accum, peak), load_block(at2, accum, peak),
                  load_block(at3, accum, peak)};
    for (int o = 0; o < origin_count; ++o) {
        const RingOrigin& from = origins[o];
        OriginSpread origin;
        origin.inverse = from.inverse;
        origin.unit = from.inverse == 1.0f;
        origin.colour = held_avx512::origin_colour(from.u, from.colour);
        add_direction<-1>(held, lanes, span_lanes, from.position - span_start, from.down, length, down_tables, origin);
        add_direction<1>(held, lanes, span_lanes, span_start - from.position, from.up, length, up_tables, origin);
    }
    store_block(at0, held.block0, accum, peak);
    store_block(at1, held.block1, accum, peak);
    store_block(at2, held.block2, accum, peak);
    store_block(at3, held.block3, accum, peak);
}

// The ring's origins that spread anything, in increasing order, with what
// the kernel needs of each.
int list_origins(const float* source, const uint8_t* emit, const float* alpha, const float* length_factor,
                 int length, const RowFalloffs& smear, RingOrigin* origins) {
    // The reaches of a length factor of exactly 1, the common case.
    const int unit_down = reach(smear.down_count, 1.0f, MAX_RING_STEPS);
    const int unit_up = reach(smear.up_count, 1.0f, MAX_RING_STEPS);
    int count = 0;
    for (int k = 0; k < length; ++k) {
        const float u = alpha[k];
        const float h = length_factor[k];
        if (emit[k] != 1 || u == 0.0f || h == 0.0f) {
            continue;
        }
        RingOrigin& o = origins[count];
        o.down = unit_down;
        o.up = unit_up;
        o.inverse = 1.0f;
        if (h != 1.0f) {
            o.inverse = 1.0f / h;
            o.down = reach(smear.down_count, h, MAX_RING_STEPS);
            o.up = reach(smear.up_count, h, MAX_RING_STEPS);
        }
        if (o.down < 2 && o.up < 2) {
            continue;
        }
        place_origin(o, source, k, u);
        ++count;
    }
    return count;
}

// The version for AVX2: sixteen registers of eight floats hold two blocks of
// eight targets with their channels apart (a vector of reds, greens, blues,
// weights and peaks each), so an origin's eight weights reach their targets
// without a shuffle, and the weight channel takes w itself (w × 1 is w).
namespace avx2 {

constexpr int LANES = 8;         // targets per block
constexpr int SPAN = 2 * LANES;  // two blocks held in registers at once

// One block of targets in memory order.
struct HeldBlock {
    __m256 red, green, blue, weight;
    __m256 peak;
};

struct HeldSpan {
    HeldBlock block0, block1;
};

// What an origin spreads: u and its three colour channels in every lane,
// and the reciprocal of its length factor for the table steps.
struct OriginSpread {
    __m256 u;
    __m256 red, green, blue;
    float inverse;
    bool unit;
};

__attribute__((target("avx2"), always_inline)) inline OriginSpread spread_of(const RingOrigin& from) {
    return {_mm256_set1_ps(from.u), _mm256_set1_ps(from.colour[0]), _mm256_set1_ps(from.colour[1]),
            _mm256_set1_ps(from.colour[2]), from.inverse, from.inverse == 1.0f};
}

// The lane numbers 0 to 7: target i of a block.
__attribute__((target("avx2"), always_inline)) inline __m256i block_lanes() {
    return _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
}

// accum + spread with the spread as the instruction's first source, as the
// AVX-512 version's add_spread (an x86 addition of two NaNs returns its
// first source's). The sum may take the accumulator's register.
__attribute__((target("avx2"), always_inline)) inline __m256 add_spread(__m256 accum, __m256 spread) {
    __m256 sum;
    __asm__("vaddps %1, %2, %0" : "=x"(sum) : "0"(accum), "x"(spread));
    return sum;
}

// The peak raised to w (w > peak ? w : peak) and the channels += w × colour
// and w, for the eight weights w, in the lanes where `mask` is set.
template <bool Full>
__attribute__((target("avx2"), always_inline)) inline void add_weights(HeldBlock& held, __m256 w, __m256 mask,
                                                                       const OriginSpread& origin) {
    const __m256 red = add_spread(held.red, _mm256_mul_ps(w, origin.red));
    const __m256 green = add_spread(held.green, _mm256_mul_ps(w, origin.green));
    const __m256 blue = add_spread(held.blue, _mm256_mul_ps(w, origin.blue));
    const __m256 weight = add_spread(held.weight, w);
    const __m256 peak = _mm256_max_ps(w, held.peak);
    if constexpr (Full) {
        (void)mask;
        held.red = red;
        held.green = green;
        held.blue = blue;
        held.weight = weight;
        held.peak = peak;
    } else {
        held.red = _mm256_blendv_ps(held.red, red, mask);
        held.green = _mm256_blendv_ps(held.green, green, mask);
        held.blue = _mm256_blendv_ps(held.blue, blue, mask);
        held.weight = _mm256_blendv_ps(held.weight, weight, mask);
        held.peak = _mm256_blendv_ps(held.peak, peak, mask);
    }
}

// A lap in which all eight targets receive a step and the length factor is
// 1: eight table entries, already in target order, in one load.
__attribute__((target("avx2"), always_inline)) inline void add_full_lap(HeldBlock& held, const float* entries,
                                                                        const OriginSpread& origin) {
    add_weights<true>(held, _mm256_mul_ps(origin.u, _mm256_loadu_ps(entries)), _mm256_setzero_ps(), origin);
}

// A lap in which all eight targets receive a step (target i step
// lane0 + Dir × i) and the length factor h is not 1: with h of 1/2 or more
// the entries ⌊j / h⌋ span at most 16 table entries, read with two loads and
// two permutes where they lie inside the table; else they are gathered.
template <int Dir>
__attribute__((target("avx2"), always_inline)) inline void add_stretched_lap(HeldBlock& held, int lane0,
                                                                             const DirectionTables& tables,
                                                                             const OriginSpread& origin) {
    const __m256i steps = Dir > 0 ? _mm256_add_epi32(_mm256_set1_epi32(lane0), block_lanes())
                                  : _mm256_sub_epi32(_mm256_set1_epi32(lane0), block_lanes());
    const __m256i entries =
        _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(steps), _mm256_set1_ps(origin.inverse)));
    const int lowest = Dir > 0 ? lane0 : lane0 - (LANES - 1);
    const int first_entry = table_step(lowest, origin.inverse);
    __m256 table;
    if (table_step(lowest + (LANES - 1), origin.inverse) - first_entry < 2 * LANES &&
        first_entry + (2 * LANES - 1) <= tables.count) {
        const float* window = tables.weights + first_entry;
        const __m256i index = _mm256_sub_epi32(entries, _mm256_set1_epi32(first_entry));
        // A permute reads the low three bits of the index: both halves of
        // the window are permuted and the second taken from index 8 on.
        table = _mm256_blendv_ps(_mm256_permutevar8x32_ps(_mm256_loadu_ps(window), index),
                                 _mm256_permutevar8x32_ps(_mm256_loadu_ps(window + LANES), index),
                                 _mm256_castsi256_ps(_mm256_cmpgt_epi32(index, _mm256_set1_epi32(LANES - 1))));
    } else {
        table = _mm256_i32gather_ps(tables.weights, entries, 4);
    }
    add_weights<true>(held, _mm256_mul_ps(origin.u, table), _mm256_setzero_ps(), origin);
}

// Any other lap of one block whose target 0 has the lap-0 step `offset`
// (before it is taken into [0, length)): target i of the first `lanes`
// receives step J_i = its lap-0 step + `shift` where 1 ≤ J_i < reach; the
// entries ⌊J_i / h⌋ are gathered.
template <int Dir>
__attribute__((target("avx2"), always_inline)) inline void add_masked_lap(HeldBlock& held, int offset, int lanes,
                                                                          int shift, int reach_steps, int length,
                                                                          const float* weights,
                                                                          const OriginSpread& origin) {
    if (lanes == 0 || lowest_base<Dir>(offset, lanes, length) + shift >= reach_steps) {
        return;
    }
    const __m256i target = block_lanes();
    __m256i steps = Dir > 0 ? _mm256_add_epi32(_mm256_set1_epi32(offset), target)
                            : _mm256_sub_epi32(_mm256_set1_epi32(offset), target);
    // A negative step goes once round the ring.
    steps = _mm256_add_epi32(steps, _mm256_and_si256(_mm256_srai_epi32(steps, 31), _mm256_set1_epi32(length)));
    steps = _mm256_add_epi32(steps, _mm256_set1_epi32(shift));
    const __m256i valid = _mm256_cmpgt_epi32(_mm256_set1_epi32(lanes), target);
    const __m256i taken = _mm256_and_si256(
        valid, _mm256_and_si256(_mm256_cmpgt_epi32(steps, _mm256_setzero_si256()),
                                _mm256_cmpgt_epi32(_mm256_set1_epi32(reach_steps), steps)));
    const __m256 mask = _mm256_castsi256_ps(taken);
    const int bits = _mm256_movemask_ps(mask);
    if (bits == 0) {
        return;
    }
    const __m256i entries =
        origin.unit ? steps
                    : _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(steps), _mm256_set1_ps(origin.inverse)));
    const __m256 table = _mm256_mask_i32gather_ps(_mm256_setzero_ps(), weights, entries, mask, 4);
    const __m256 w = _mm256_mul_ps(origin.u, table);
    if (bits == 0xFF) {
        add_weights<true>(held, w, mask, origin);
    } else {
        add_weights<false>(held, w, mask, origin);
    }
}

constexpr int EVERY_LAP = std::numeric_limits<int>::max();

// Up to `laps` laps from `shift` on of one direction of one origin, each
// block masked. Kept out of line: few laps of a long ring need it (those
// that hold the origin, the reach's end or the ring's end), and inlined it
// would crowd the registers and the instructions of the common laps.
template <int Dir>
__attribute__((target("avx2"), noinline)) void add_masked_laps(HeldSpan& held, const int* lanes, int span_lanes,
                                                               int offset, int shift, int laps, int reach_steps,
                                                               int length, const float* weights,
                                                               const RingOrigin& from) {
    const OriginSpread origin = spread_of(from);
    const int low = lowest_base<Dir>(offset, span_lanes, length);
    for (; laps > 0 && low + shift < reach_steps; shift += length, --laps) {
        add_masked_lap<Dir>(held.block0, offset, lanes[0], shift, reach_steps, length, weights, origin);
        add_masked_lap<Dir>(held.block1, offset + Dir * LANES, lanes[1], shift, reach_steps, length, weights,
                            origin);
    }
}

// add_masked_laps on a copy of the span, so that the span itself stays in
// registers.
template <int Dir>
__attribute__((target("avx2"), always_inline)) inline void add_masked(HeldSpan& held, const int* lanes,
                                                                      int span_lanes, int offset, int shift,
                                                                      int laps, int reach_steps, int length,
                                                                      const float* weights, const RingOrigin& from) {
    HeldSpan copy = held;
    add_masked_laps<Dir>(copy, lanes, span_lanes, offset, shift, laps, reach_steps, length, weights, from);
    held = copy;
}

// All laps of one direction of one origin into a span of sixteen targets on
// the ring, laps (and so steps) ascending for every target; as the AVX-512
// version's add_direction, with `tables.strided` the table in target order
// (the up table, or the down table backwards). `offset` is the lap-0 step of
// the span's first target before it is taken into [0, length). `Unit`: the
// origin's length factor is 1.
template <int Dir, bool Unit>
__attribute__((target("avx2"), always_inline)) inline void add_direction(HeldSpan& held, const int* lanes,
                                                                         int offset, int reach_steps, int length,
                                                                         const DirectionTables& tables,
                                                                         const RingOrigin& from,
                                                                         const OriginSpread& origin) {
    if (reach_steps < 2) {
        return;
    }
    const int last = offset + Dir * (SPAN - 1);
    if ((offset >= 0) != (last >= 0)) {
        // The span holds the origin.
        add_masked<Dir>(held, lanes, SPAN, offset, 0, EVERY_LAP, reach_steps, length, tables.weights, from);
        return;
    }
    // Otherwise the sixteen targets take sixteen consecutive steps in every
    // lap: all of them but in the lap whose lowest step is 0 (the first, when
    // the span ends next to the origin) and in the last, where the reach ends.
    int low = std::min(offset, last);
    if (low < 0) {
        low += length;
    }
    int lowest = low;
    if (lowest == 0) {
        add_masked<Dir>(held, lanes, SPAN, offset, 0, 1, reach_steps, length, tables.weights, from);
        lowest += length;
    }
    for (; lowest + (SPAN - 1) < reach_steps; lowest += length) {
        const int highest = lowest + (SPAN - 1);
        if constexpr (Unit) {
            // Towards growing angles target i takes step lowest + i, towards
            // falling angles highest − i, entry count − highest + i of the
            // table backwards (a reach of factor 1 is at most the count).
            const float* entries = tables.strided + (Dir > 0 ? lowest : tables.count - highest);
            add_full_lap(held.block0, entries, origin);
            add_full_lap(held.block1, entries + LANES, origin);
        } else {
            const int lane0 = Dir > 0 ? lowest : highest;
            add_stretched_lap<Dir>(held.block0, lane0, tables, origin);
            add_stretched_lap<Dir>(held.block1, lane0 + Dir * LANES, tables, origin);
        }
    }
    if (lowest < reach_steps) {
        add_masked<Dir>(held, lanes, SPAN, offset, lowest - low, 1, reach_steps, length, tables.weights, from);
    }
}

// The channels of the span's targets, apart; the lanes past the ring's end
// hold 0 and are never stored.
struct SpanChannels {
    float red[SPAN], green[SPAN], blue[SPAN], weight[SPAN], peak[SPAN];
};

__attribute__((target("avx2"), always_inline)) inline HeldBlock load_block(const SpanChannels& c, int b) {
    return {_mm256_loadu_ps(c.red + b * LANES), _mm256_loadu_ps(c.green + b * LANES),
            _mm256_loadu_ps(c.blue + b * LANES), _mm256_loadu_ps(c.weight + b * LANES),
            _mm256_loadu_ps(c.peak + b * LANES)};
}

__attribute__((target("avx2"), always_inline)) inline void store_block(const HeldBlock& held, int b,
                                                                       SpanChannels& c) {
    _mm256_storeu_ps(c.red + b * LANES, held.red);
    _mm256_storeu_ps(c.green + b * LANES, held.green);
    _mm256_storeu_ps(c.blue + b * LANES, held.blue);
    _mm256_storeu_ps(c.weight + b * LANES, held.weight);
    _mm256_storeu_ps(c.peak + b * LANES, held.peak);
}

// Two blocks of targets from `span_start` through every origin of the ring.
// Towards falling angles origin k reaches target q at step k − q around the
// ring, towards growing angles at q − k.
__attribute__((target("avx2"))) void smear_span(const RingOrigin* origins, int origin_count, int length,
                                                const RowFalloffs& smear, const StridedFalloffs& strided,
                                                float* accum, float* peak, int span_start) {
    const DirectionTables down_tables{smear.down_weights, smear.down_count, strided.down_backwards.get()};
    const DirectionTables up_tables{smear.up_weights, smear.up_count, smear.up_weights};
    const int span_lanes = std::min(SPAN, length - span_start);
    const int lanes[2] = {std::min(span_lanes, LANES), std::max(span_lanes - LANES, 0)};
    // The channels are taken apart and put back together once per span, in
    // plain loops: a span takes every origin of the ring in between.
    SpanChannels channels{};
    for (int i = 0; i < span_lanes; ++i) {
        const float* sums = accum + 4 * static_cast<std::ptrdiff_t>(span_start + i);
        channels.red[i] = sums[0];
        channels.green[i] = sums[1];
        channels.blue[i] = sums[2];
        channels.weight[i] = sums[3];
        channels.peak[i] = peak[span_start + i];
    }
    HeldSpan held{load_block(channels, 0), load_block(channels, 1)};
    if (span_lanes < SPAN) {
        // The span at the ring's end: every lap masked.
        for (int o = 0; o < origin_count; ++o) {
            const RingOrigin& from = origins[o];
            add_masked<-1>(held, lanes, span_lanes, from.position - span_start, 0, EVERY_LAP, from.down, length,
                           smear.down_weights, from);
            add_masked<1>(held, lanes, span_lanes, span_start - from.position, 0, EVERY_LAP, from.up, length,
                          smear.up_weights, from);
        }
    }
    for (int o = 0; o < origin_count && span_lanes == SPAN; ++o) {
        const RingOrigin& from = origins[o];
        const OriginSpread origin = spread_of(from);
        const int down_offset = from.position - span_start;
        const int up_offset = span_start - from.position;
        if (origin.unit) {
            add_direction<-1, true>(held, lanes, down_offset, from.down, length, down_tables, from, origin);
            add_direction<1, true>(held, lanes, up_offset, from.up, length, up_tables, from, origin);
        } else {
            add_direction<-1, false>(held, lanes, down_offset, from.down, length, down_tables, from, origin);
            add_direction<1, false>(held, lanes, up_offset, from.up, length, up_tables, from, origin);
        }
    }
    store_block(held.block0, 0, channels);
    store_block(held.block1, 1, channels);
    for (int i = 0; i < span_lanes; ++i) {
        float* sums = accum + 4 * static_cast<std::ptrdiff_t>(span_start + i);
        sums[0] = channels.red[i];
        sums[1] = channels.green[i];
        sums[2] = channels.blue[i];
        sums[3] = channels.weight[i];
        peak[span_start + i] = channels.peak[i];
    }
}

}  // namespace avx2

}  // namespace

void smear_ring_by_targets(const float* source, const uint8_t* emit, const float* alpha,
                           const float* length_factor, int length, const RowFalloffs& smear,
                           SmearKernel kernel, const StridedFalloffs& strided, RingOrigin* origins,
                           const uint64_t* read, float* accum, float* peak) {
    const int origin_count = list_origins(source, emit, alpha, length_factor, length, smear, origins);
    if (origin_count == 0) {
        return;
    }
    static_assert(SPAN == 64, "a span is one word of the read bits");
    if (kernel == SmearKernel::AVX512) {
        for (int span_start = 0; span_start < length; span_start += SPAN) {
            if (read != nullptr && read[span_start / SPAN] == 0) {
                continue;
            }
            smear_span(origins, origin_count, length, smear, strided, accum, peak, span_start);
        }
        return;
    }
    // AVX2's spans of sixteen lie in a word of the read bits, four to a word.
    static_assert(SPAN % avx2::SPAN == 0, "an AVX2 span lies in one word of the read bits");
    for (int span_start = 0; span_start < length; span_start += avx2::SPAN) {
        constexpr uint64_t span_bits = (uint64_t{1} << avx2::SPAN) - 1;
        if (read != nullptr && ((read[span_start / SPAN] >> (span_start % SPAN)) & span_bits) == 0) {
            continue;
        }
        avx2::smear_span(origins, origin_count, length, smear, strided, accum, peak, span_start);
    }
}

#else

void smear_ring_by_targets(const float*, const uint8_t*, const float*, const float*, int, const RowFalloffs&,
                           SmearKernel, const StridedFalloffs&, RingOrigin*, const uint64_t*, float*, float*) {}

#endif
