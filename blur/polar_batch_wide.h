// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// to_polar for eight neighbouring pixels of an image row at once (AVX2),
// with to_polar_4's result bit for bit: the same IEEE operations, in single
// and double lanes, eight and four at a time. Lanes whose arc tangent is a
// special case go through the scalar functions. Only where the processor
// runs AVX2.
#pragma once

#include "blur/polar_frame.h"

struct PolarBatch8 {
    float radius[8];
    float angle[8];
};

// Pixels (x, y) .. (x + 7, y).
PolarBatch8 to_polar_8(const PolarFrame& f, int x, int y);
