// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "blur/ray_smear_by_targets.h"

#include <algorithm>
#include <cstddef>
#include <new>

#include "blur/row_reach.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(_M_X64))
#include "blur/held_block_avx512.h"
#define QEL_RAY_BY_TARGETS 1
#endif

namespace {

constexpr int LANES = 16;  // targets per block (held_avx512::LANES)
constexpr int MARGIN = 2 * LANES;  // zeros before and after each table

}  // namespace

bool build_ray_falloff_tables(const RowFalloffs& smear, RayFalloffTables& tables) {
    tables = RayFalloffTables{};
    const int down_count = std::max(smear.down_count, 0);
    const int up_count = std::max(smear.up_count, 0);
    const std::size_t down_size = static_cast<std::size_t>(down_count) + 1 + 2 * MARGIN;
    const std::size_t up_size = static_cast<std::size_t>(up_count) + 1 + 2 * MARGIN;
    tables.down_backwards.reset(new (std::nothrow) float[down_size]());
    tables.up.reset(new (std::nothrow) float[up_size]());
    if (!tables.down_backwards || !tables.up) {
        tables = RayFalloffTables{};
        return false;
    }
    for (int x = 0; x <= down_count; ++x) {
        tables.down_backwards[MARGIN + x] = smear.down_weights[down_count - x];
    }
    for (int s = 0; s <= up_count; ++s) {
        tables.up[MARGIN + s] = smear.up_weights[s];
    }
    tables.down_count = down_count;
    tables.up_count = up_count;
    return true;
}

#if defined(QEL_RAY_BY_TARGETS)

namespace {

using held_avx512::HeldBlock;

// The lanes lo .. hi − 1 of a block (none when hi ≤ lo).
inline __mmask16 lane_range(int lo, int hi) {
    lo = std::max(lo, 0);
    hi = std::min(hi, LANES);
    return lo < hi ? static_cast<__mmask16>((1u << hi) - (1u << lo)) : 0;
}


// The weights an origin gives a block's lanes: towards lower indices
// (lanes `down`, step d0 − i) and towards higher ones (lanes `up`, step
// i − d0), the table entry of step s being ⌊s / h⌋. Where that is s itself
// (RingOrigin::inverse 1) the sixteen entries are one load; otherwise they
// are gathered from the plain tables, the entries formed as the
// origin-by-origin kernel forms them.
__attribute__((target("avx512f"), always_inline)) inline __m512 block_weights(const RingOrigin& from, int d0,
                                                                              __mmask16 down, __mmask16 up,
                                                                              const RowFalloffs& smear,
                                                                              const RayFalloffTables& tables) {
    __m512 table = _mm512_setzero_ps();
    if (from.inverse == 1.0f) {
        // Lane i: backwards-table entry count − d0 + i, up-table entry i − d0.
        if (down != 0) {
            table = _mm512_maskz_loadu_ps(down, tables.down_backwards.get() + MARGIN + tables.down_count - d0);
        }
        if (up != 0) {
            table = _mm512_mask_loadu_ps(table, up, tables.up.get() + MARGIN - d0);
        }
    } else {
        const __m512i lanes = held_avx512::block_lanes();
        if (down != 0) {
            const __m512i steps = _mm512_sub_epi32(_mm512_set1_epi32(d0), lanes);
            table = _mm512_mask_i32gather_ps(table, down, held_avx512::table_entries(steps, from.inverse), smear.down_weights, 4);
        }
        if (up != 0) {
            const __m512i steps = _mm512_sub_epi32(lanes, _mm512_set1_epi32(d0));
            table = _mm512_mask_i32gather_ps(table, up, held_avx512::table_entries(steps, from.inverse), smear.up_weights, 4);
        }
    }
    return _mm512_mul_ps(_mm512_set1_ps(from.u), table);
}

// One origin's contributions to the block whose lane 0 is `first`. Target
// first + i takes the step position − first − i towards lower indices where
// that lies in [1, down), or first + i − position towards higher ones where
// that lies in [1, up), with the weight w = u × entry.
__attribute__((target("avx512f"), always_inline)) inline void add_origin(HeldBlock& held, const RingOrigin& from,
                                                                         int first, const RowFalloffs& smear,
                                                                         const RayFalloffTables& tables) {
    const int d0 = from.position - first;
    const __mmask16 down = lane_range(d0 - from.down + 1, d0);
    const __mmask16 up = lane_range(d0 + 1, d0 + from.up);
    const __mmask16 mask = down | up;
    if (mask == 0) {
        return;
    }
    const __m512 w = block_weights(from, d0, down, up, smear, tables);
    const held_avx512::OriginColour colour = held_avx512::origin_colour(from.u, from.colour);
    if (mask == 0xFFFF) {
        held_avx512::add_weights<true>(held, w, mask, colour);
    } else {
        held_avx512::add_weights<false>(held, w, mask, colour);
    }
}

// Two blocks from `first` through the origins that reach them, in
// increasing order. The origins are those of [begin, end).
__attribute__((target("avx512f"))) void smear_span(const RingOrigin* begin, const RingOrigin* end, int length,
                                                   const RowFalloffs& smear, const RayFalloffTables& tables,
                                                   float* accum, float* peak, int first) {
    const int second = first + LANES;
    const __mmask16 valid0 = lane_range(0, length - first);
    const __mmask16 valid1 = lane_range(0, length - second);
    HeldBlock block0 = held_avx512::load_block(accum, peak, first, valid0);
    HeldBlock block1 = valid1 != 0 ? held_avx512::load_block(accum, peak, second, valid1) : HeldBlock{};
    for (const RingOrigin* o = begin; o != end; ++o) {
        add_origin(block0, *o, first, smear, tables);
        add_origin(block1, *o, second, smear, tables);
    }
    held_avx512::store_block(block0, accum, peak, first, valid0);
    if (valid1 != 0) {
        held_avx512::store_block(block1, accum, peak, second, valid1);
    }
}

// Whether ⌊s × inverse⌋, formed in single precision, is s for every step
// s from 1 to `steps`: when inverse is 1, or a little above it (length
// factors a rounding below 1, as interpolating a plane of ones gives). Then
// s ≤ s × inverse < s + 1/2 exactly, and the product rounds to a float in
// [s, s + 1).
bool steps_are_entries(float inverse, int steps) {
    return inverse == 1.0f ||
           (inverse > 1.0f && static_cast<double>(steps) * (static_cast<double>(inverse) - 1.0) < 0.5 &&
            steps < (1 << 23));
}

}  // namespace

bool smear_ray_by_targets(const float* source, const uint8_t* emit, const float* alpha,
                          const float* length_factor, int length, const RowFalloffs& smear,
                          const RayFalloffTables& tables, RingOrigin* origins, float* accum, float* peak) {
    // The origins that spread anything, in increasing order, with the
    // reaches smear_ray gives them.
    int count = 0;
    int widest_down = 0;
    int widest_up = 0;
    for (int k = 0; k < length; ++k) {
        const float u = alpha[k];
        const float h = length_factor[k];
        if (emit[k] != 1 || u == 0.0f || h == 0.0f) {
            continue;
        }
        const int n = reach(smear.down_count, h, k);
        const int m = reach(smear.up_count, h, length - k);
        if (n < 2 && m < 2) {
            continue;
        }
        RingOrigin& o = origins[count++];
        place_origin(o, source, k, u);
        o.down = n;
        o.up = m;
        o.inverse = 1.0f / h;
        if (steps_are_entries(o.inverse, std::max(n, m)) && n <= tables.down_count + 1 && m <= tables.up_count + 1) {
            o.inverse = 1.0f;  // the same entries, read as one load
        }
        widest_down = std::max(widest_down, n);
        widest_up = std::max(widest_up, m);
    }
    // The span [first, first + 32) is reached by the origins from
    // first − widest_up + 1 to first + 31 + widest_down − 1.
    const RingOrigin* begin = origins;
    const RingOrigin* end = origins;
    const RingOrigin* last = origins + count;
    for (int first = 0; first < length; first += 2 * LANES) {
        while (begin != last && begin->position <= first - widest_up) {
            ++begin;
        }
        while (end != last && end->position < first + 2 * LANES - 1 + widest_down) {
            ++end;
        }
        if (begin != end) {
            smear_span(begin, end, length, smear, tables, accum, peak, first);
        }
    }
    return true;
}

#else

bool smear_ray_by_targets(const float*, const uint8_t*, const float*, const float*, int, const RowFalloffs&,
                          const RayFalloffTables&, RingOrigin*, float*, float*) {
    return false;
}

#endif
