// Sample values of an image as a file's integer samples: rounded to the
// nearest, limited to 0 .. full, NaN as 0. What the PNG and the
// OpenImageIO writers share.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

template <typename T>
std::vector<T> to_samples(const float* values, size_t count, double full) {
    std::vector<T> out(count);
    for (size_t i = 0; i < count; ++i) {
        const double v = std::isnan(values[i]) ? 0.0 : std::floor(values[i] + 0.5);
        out[i] = static_cast<T>(std::clamp(v, 0.0, full));
    }
    return out;
}
