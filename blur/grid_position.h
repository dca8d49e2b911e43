// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// What pass 1 of both blurs stores for one polar grid position: the source
// colour and opacity with the emit flag, the length factor h and the fade
// factor s, all sampled from the image planes at the position's image point.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "blur/image_samplers.h"
#include "blur/run_blur.h"

struct ImagePlanes {
    const float* source;      // RGBA
    const float* length_map;  // one channel, or null: length_value everywhere
    float length_value;
    const float* size_map;    // one channel, read only with size variation on
    int width;
    int height;
    bool size_variation_on;
    float size_scale;  // 1 / size_map_max, or 1 when size_map_max is 0
    float size_variation;
};

inline ImagePlanes image_planes(const BlurInput& in) {
    return {in.source,
            in.length_map,
            in.length_value,
            in.size_map,
            in.width,
            in.height,
            in.size_variation_on,
            in.size_map_max == 0.0f ? 1.0f : 1.0f / in.size_map_max,
            in.size_variation};
}

// The fade factor s: 1 without size variation; with it, the object size at
// the point relative to the largest object, mixed in by Size Variation as the
// length map does (1 − size_variation for no object, 1 for the largest), so
// the fade length never exceeds its nominal length and changes smoothly with
// Size Variation.
template <typename Border>
inline float fade_factor(const ImagePlanes& planes, float x, float y) {
    if (!planes.size_variation_on) {
        return 1.0f;
    }
    const float size = Border::scalar(ScalarPlane{planes.size_map, 0.0f}, planes.width, planes.height, x, y);
    return size * planes.size_scale * planes.size_variation + (1.0f - planes.size_variation);
}

// Whether a border policy renormalises the opacity over the taps it reads
// (without Repeat Border) or not (with it, all four taps always count).
template <typename Border>
inline constexpr bool kRenormalises = false;
template <>
inline constexpr bool kRenormalises<ClipBorder> = true;

template <typename Border>
inline void sample_grid_position(const ImagePlanes& planes, float x, float y, float* source,
                                 uint8_t* emit, float* length, float* size) {
    using namespace image_sampler_detail;
    const float floor_x = std::floor(x);
    const float floor_y = std::floor(y);
    // All four taps inside the image, as for most positions: both border
    // policies read the same taps, so the colour and the length factor share
    // the tap weights and skip the border tests. Every sum is formed in the
    // samplers' own order.
    if (floor_x >= 0.0f && floor_y >= 0.0f && floor_x + 1.0f <= static_cast<float>(planes.width - 1) &&
        floor_y + 1.0f <= static_cast<float>(planes.height - 1)) {
        const int x0 = static_cast<int>(floor_x);
        const int y0 = static_cast<int>(floor_y);
        const Taps t = tap_weights(x, floor_x, y, floor_y);
        const std::ptrdiff_t stride = 4 * static_cast<std::ptrdiff_t>(planes.width);
        RgbaSums s;
        s.add(rgba_at(planes.source, stride, x0, y0), t.w00);
        s.add(rgba_at(planes.source, stride, x0 + 1, y0), t.w10);
        s.add(rgba_at(planes.source, stride, x0, y0 + 1), t.w01);
        s.add(rgba_at(planes.source, stride, x0 + 1, y0 + 1), t.w11);
        if (s.sa == 0.0f) {
            source[0] = source[1] = source[2] = source[3] = 0.0f;
            *emit = 0;
        } else {
            source[0] = s.sr / s.sa;
            source[1] = s.sg / s.sa;
            source[2] = s.sb / s.sa;
            source[3] = kRenormalises<Border> ? s.sa / s.sw : s.sa;
            *emit = 1;
        }
        const float* l = planes.length_map;
        float l00 = planes.length_value;
        float l10 = l00;
        float l01 = l00;
        float l11 = l00;
        if (l != nullptr) {
            l00 = scalar_at(l, planes.width, x0, y0);
            l10 = scalar_at(l, planes.width, x0 + 1, y0);
            l01 = scalar_at(l, planes.width, x0, y0 + 1);
            l11 = scalar_at(l, planes.width, x0 + 1, y0 + 1);
        }
        float sum = 0.0f;
        float weight = 0.0f;
        sum += t.w00 * l00;
        weight += t.w00;
        sum += t.w10 * l10;
        weight += t.w10;
        sum += t.w01 * l01;
        weight += t.w01;
        sum += t.w11 * l11;
        weight += t.w11;
        if constexpr (kRenormalises<Border>) {
            *length = weight == 0.0f ? 0.0f : sum / weight;
        } else {
            *length = sum;
        }
        *size = fade_factor<Border>(planes, x, y);
        return;
    }
    Rgba value;
    const bool emits = Border::rgba(planes.source, planes.width, planes.height,
                                    4 * static_cast<std::ptrdiff_t>(planes.width), x, y, value);
    source[0] = value.r;
    source[1] = value.g;
    source[2] = value.b;
    source[3] = value.a;
    *emit = emits ? 1 : 0;
    *length = Border::scalar(ScalarPlane{planes.length_map, planes.length_value}, planes.width, planes.height, x, y);
    *size = fade_factor<Border>(planes, x, y);
}
