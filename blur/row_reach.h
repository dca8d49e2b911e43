// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// How far a position's fade or smear reaches along its row, and which
// falloff-table entry a step reads; shared by every kernel of the passes.
#pragma once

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

// The table entry of step j for a reach scaled by a factor whose reciprocal
// is `inverse`: ⌊j / factor⌋.
inline int table_step(int j, float inverse) {
    return static_cast<int>(static_cast<float>(j) * inverse);
}
