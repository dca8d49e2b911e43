// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// Deliberately plain versions of the edge fade and the smear, written
// straight from their formulas one position at a time (modulo for the ring
// wrap, no runs, no hoisting), so that any change of the engine's row
// kernels that alters a result shows up bit for bit.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

struct ReferenceTables {
    std::vector<float> down;  // count + 1 entries, the last 0
    std::vector<float> up;
    int down_count = 0;
    int up_count = 0;
};

struct ReferenceRow {
    std::vector<float> accum;  // RGBA
    std::vector<float> peak;
    std::vector<float> alpha;
    std::vector<float> reached;  // largest faded opacity among the origins that reached a position
};

inline int reference_position(bool ring, int k, int step, int length) {
    return ring ? ((k + step) % length + length) % length : k + step;
}

// ⌊count × factor⌋ with the product in single precision; below 2 there is no
// step, and the ring's reach is never longer than 2^24 steps.
inline int reference_reach(int count, float factor) {
    const float steps = static_cast<float>(count) * factor;
    if (!(steps >= 2.0f)) {
        return 0;
    }
    return static_cast<int>(std::min(std::floor(steps), 16777216.0f));
}

inline void reference_fade(bool ring, const std::vector<float>& source, const std::vector<float>& size,
                           const ReferenceTables& t, ReferenceRow& out) {
    const int length = static_cast<int>(size.size());
    out.accum.assign(4 * length, 0.0f);
    out.peak.assign(length, 0.0f);
    out.alpha.assign(length, 0.0f);
    out.reached.assign(length, 0.0f);
    for (int k = 0; k < length; ++k) {
        const float a = source[4 * k + 3];
        const float s = size[k];
        if (a == 0.0f || s == 0.0f || std::isnan(a) || std::isnan(s)) {
            continue;  // all four outputs stay 0
        }
        float sum = a;
        float wsum = 1.0f;
        int n = reference_reach(t.down_count, s);
        if (!ring) n = std::min(n, k);
        for (int j = 1; j <= n - 1; ++j) {
            const float w = t.down[static_cast<int>(static_cast<float>(j) * (1.0f / s))];
            sum += w * source[4 * reference_position(ring, k, -j, length) + 3];
            wsum += w;
        }
        int m = reference_reach(t.up_count, s);
        if (!ring) m = std::min(m, length - k);
        for (int j = 1; j <= m - 1; ++j) {
            const float w = t.up[static_cast<int>(static_cast<float>(j) * (1.0f / s))];
            sum += w * source[4 * reference_position(ring, k, j, length) + 3];
            wsum += w;
        }
        const float f = sum / wsum;
        out.accum[4 * k + 0] = f * source[4 * k + 0];
        out.accum[4 * k + 1] = f * source[4 * k + 1];
        out.accum[4 * k + 2] = f * source[4 * k + 2];
        out.accum[4 * k + 3] = f;
        out.peak[k] = f;
        out.alpha[k] = f;
        out.reached[k] = f;
    }
}

// Adds into `out` (seeded by reference_fade).
inline void reference_smear(bool ring, const std::vector<float>& source, const std::vector<uint8_t>& emit,
                            const std::vector<float>& length_factor, const ReferenceTables& t,
                            ReferenceRow& out) {
    const int length = static_cast<int>(emit.size());
    for (int k = 0; k < length; ++k) {
        const float u = out.alpha[k];
        const float h = length_factor[k];
        if (emit[k] != 1 || u == 0.0f || h == 0.0f) {
            continue;
        }
        auto add = [&](int p, float w) {
            out.accum[4 * p + 0] += w * source[4 * k + 0];
            out.accum[4 * p + 1] += w * source[4 * k + 1];
            out.accum[4 * p + 2] += w * source[4 * k + 2];
            out.accum[4 * p + 3] += w;
            if (w > out.peak[p]) out.peak[p] = w;
            out.reached[p] = std::max(out.reached[p], u);
        };
        int n = reference_reach(t.down_count, h);
        if (!ring) n = std::min(n, k);
        for (int i = 1; i <= n - 1; ++i) {
            add(reference_position(ring, k, -i, length),
                u * t.down[static_cast<int>(static_cast<float>(i) * (1.0f / h))]);
        }
        int m = reference_reach(t.up_count, h);
        if (!ring) m = std::min(m, length - k);
        for (int j = 1; j <= m - 1; ++j) {
            add(reference_position(ring, k, j, length),
                u * t.up[static_cast<int>(static_cast<float>(j) * (1.0f / h))]);
        }
    }
}
