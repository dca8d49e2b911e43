// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// Sample values of an image as a file's integer samples: rounded to the
// nearest, limited to 0 .. full, NaN as 0. What the PNG and the
// OpenImageIO writers share.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "cli/pixel_image.h"

template <typename T>
using SampleVector = std::vector<T, UnclearedAllocator<T>>;

// Each value on its own, on every thread (where OpenMP is on) for an image
// of some size; the samples are not cleared before they are written.
template <typename T>
SampleVector<T> to_samples(const float* values, size_t count, double full) {
    SampleVector<T> out(count);
    const int64_t n = static_cast<int64_t>(count);
#pragma omp parallel for schedule(static) if (n >= (int64_t{1} << 18))
    for (int64_t i = 0; i < n; ++i) {
        const double v = std::isnan(values[i]) ? 0.0 : std::floor(values[i] + 0.5);
        out[i] = static_cast<T>(std::clamp(v, 0.0, full));
    }
    return out;
}
