#include "blur/row_kernels.h"

#include <algorithm>
#include <cmath>

namespace {

// ⌊count × factor⌋ limited to `limit`, formed in single precision. Reaches
// below 2 (also NaN and negative factors) give 0: the steps run from 1 to
// n − 1, so they have none.
inline int reach(int count, float factor, int limit) {
    const float steps = static_cast<float>(count) * factor;
    if (!(steps >= 2.0f)) {
        return 0;
    }
    if (static_cast<double>(steps) >= static_cast<double>(limit)) {
        return limit;
    }
    return static_cast<int>(steps);
}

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

// The table entry of step j for a reach scaled by a factor whose reciprocal
// is `inverse`: ⌊j / factor⌋.
inline int table_step(int j, float inverse) {
    return static_cast<int>(static_cast<float>(j) * inverse);
}

template <bool Ring>
void fade_row(const float* source, const float* size, int length, const RowFalloffs& fade,
              float* accum, float* peak, float* alpha) {
    for (int k = 0; k < length; ++k) {
        const float* own = source + 4 * static_cast<std::ptrdiff_t>(k);
        float* seed = accum + 4 * static_cast<std::ptrdiff_t>(k);
        const float opacity = own[3];
        const float s = size[k];
        if (opacity == 0.0f || s == 0.0f || std::isnan(opacity) || std::isnan(s)) {
            seed[0] = seed[1] = seed[2] = seed[3] = 0.0f;
            peak[k] = 0.0f;
            alpha[k] = 0.0f;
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
        const float f = sum / weight_sum;
        seed[0] = f * own[0];
        seed[1] = f * own[1];
        seed[2] = f * own[2];
        seed[3] = f;
        peak[k] = f;
        alpha[k] = f;
    }
}

template <bool Ring>
void smear_row(const float* source, const uint8_t* emit, const float* alpha,
               const float* length_factor, int length, const RowFalloffs& smear, float* accum,
               float* peak) {
    for (int k = 0; k < length; ++k) {
        const float u = alpha[k];
        const float h = length_factor[k];
        if (emit[k] != 1 || u == 0.0f || h == 0.0f) {
            continue;
        }
        const float* own = source + 4 * static_cast<std::ptrdiff_t>(k);
        const float red = own[0];
        const float green = own[1];
        const float blue = own[2];
        const float inverse = 1.0f / h;
        auto add = [&](const float* weights, int j, int p) {
            const float w = u * weights[table_step(j, inverse)];
            float* target = accum + 4 * static_cast<std::ptrdiff_t>(p);
            target[0] += w * red;
            target[1] += w * green;
            target[2] += w * blue;
            target[3] += w;
            if (w > peak[p]) {
                peak[p] = w;
            }
        };
        const int n = reach(smear.down_count, h, Ring ? MAX_RING_STEPS : k);
        walk_down(k, n, length, [&](int i, int p) { add(smear.down_weights, i, p); });
        const int m = reach(smear.up_count, h, Ring ? MAX_RING_STEPS : length - k);
        walk_up(k, m, length, [&](int j, int p) { add(smear.up_weights, j, p); });
    }
}

}  // namespace

void fade_ray(const float* source, const float* size, int length, const RowFalloffs& fade,
              float* accum, float* peak, float* alpha) {
    fade_row<false>(source, size, length, fade, accum, peak, alpha);
}

void fade_ring(const float* source, const float* size, int length, const RowFalloffs& fade,
               float* accum, float* peak, float* alpha) {
    fade_row<true>(source, size, length, fade, accum, peak, alpha);
}

void smear_ray(const float* source, const uint8_t* emit, const float* alpha,
               const float* length_factor, int length, const RowFalloffs& smear, float* accum,
               float* peak) {
    smear_row<false>(source, emit, alpha, length_factor, length, smear, accum, peak);
}

void smear_ring(const float* source, const uint8_t* emit, const float* alpha,
                const float* length_factor, int length, const RowFalloffs& smear, float* accum,
                float* peak) {
    smear_row<true>(source, emit, alpha, length_factor, length, smear, accum, peak);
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
