// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// 16.16 fixed point (PF_Fixed): how the host encodes points, angles and
// percentages. One rounding rule for every encoder: to the nearest 1/65536,
// halves away from zero.
#pragma once

#include <cmath>
#include <cstdint>

#include "hostapi/pf_types.h"

inline constexpr double kFixedScale = 65536.0;

// Whether `value` has a PF_Fixed (after rounding): −32768 up to just below 32768.
inline bool fits_fixed(double value) {
    const double scaled = std::round(value * kFixedScale);
    return scaled >= static_cast<double>(INT32_MIN) && scaled <= static_cast<double>(INT32_MAX);
}

// The nearest PF_Fixed; `value` must fit (fits_fixed).
inline PF_Fixed to_fixed(double value) {
    return static_cast<PF_Fixed>(std::llround(value * kFixedScale));
}

// The value a PF_Fixed stands for, exactly.
inline double from_fixed(PF_Fixed fixed) {
    return static_cast<double>(fixed) / kFixedScale;
}

// The integer part: the upper 16 bits as a signed number, so negative values
// round towards minus infinity (−12.5 gives −13).
inline int32_t fixed_whole(PF_Fixed fixed) {
    return fixed >> 16;
}
