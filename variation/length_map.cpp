// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "variation/length_map.h"

#include <cstddef>

namespace {

// A layer pixel's channels on the unit scale (full = 1), by depth.
struct UnitPixel {
    float a, r, g, b;
};

UnitPixel to_unit(const PF_Pixel8& p) {
    constexpr float s = 0.003921569f;
    return {p.alpha * s, p.red * s, p.green * s, p.blue * s};
}
UnitPixel to_unit(const PF_Pixel16& p) {
    constexpr float s = 1.0f / 32768.0f;
    return {p.alpha * s, p.red * s, p.green * s, p.blue * s};
}
UnitPixel to_unit(const PF_PixelFloat& p) { return {p.alpha, p.red, p.green, p.blue}; }

// Luminance of the premultiplied layer pixel under pixel (x, y), or 0
// outside the layer's world. Coordinates go through the layer space of both
// worlds, in 64 bits so that no origin can overflow them.
template <typename Pixel>
float layer_noise(const NoiseSource& noise, int32_t x, int32_t y) {
    const PF_EffectWorld& layer = *noise.layer;
    const int64_t ly = static_cast<int64_t>(noise.origin_y) + y - layer.origin_y;
    const int64_t lx = static_cast<int64_t>(noise.origin_x) + x - layer.origin_x;
    if (ly < 0 || ly >= layer.height || lx < 0 || lx >= layer.width) {
        return 0.0f;
    }
    const auto* row = static_cast<const uint8_t*>(layer.data) + ly * layer.rowbytes;
    const UnitPixel p = to_unit(reinterpret_cast<const Pixel*>(row)[lx]);
    return layer_luminance(p.r * p.a, p.g * p.a, p.b * p.a);
}

// One element of the map from its terms.
inline float length_factor(float size, float scale, float size_variation, float noise_variation, float noise) {
    return (size * scale * size_variation + (1.0f - size_variation)) *
           ((1.0f - noise_variation) + noise_variation * noise);
}

// Fills the plane row by row in parallel; noise_at(x, y) gives the noise of a
// pixel and is only read.
template <typename NoiseAt>
void fill_length_map(const LengthMap& map, NoiseAt noise_at) {
    const int32_t width = map.width;
    const int32_t height = map.height;
    const float scale = map.size_map_max > 0.0f ? 1.0f / map.size_map_max : 1.0f;
    const float size_variation = map.size_variation;
    const float noise_variation = map.noise_variation;
    const float* size_map = map.size_map;
    float* length_map = map.values;
#pragma omp parallel for schedule(static)
    for (int32_t y = 0; y < height; ++y) {
        const ptrdiff_t row = static_cast<ptrdiff_t>(y) * width;
        for (int32_t x = 0; x < width; ++x) {
            const float size = size_map != nullptr ? size_map[row + x] : 1.0f;
            length_map[row + x] = length_factor(size, scale, size_variation, noise_variation, noise_at(x, y));
        }
    }
}

}  // namespace

bool length_map_uniform(const LengthMap& map, const NoiseSource& noise) {
    // Noise Variation 0 times any finite noise is a zero, and a field's noise
    // is finite.
    return map.size_map == nullptr && map.noise_variation == 0.0f && noise.layer == nullptr;
}

float uniform_length(const LengthMap& map) {
    const float scale = map.size_map_max > 0.0f ? 1.0f / map.size_map_max : 1.0f;
    return length_factor(1.0f, scale, map.size_variation, map.noise_variation, 0.0f);
}

template <typename Pixel>
void build_length_map(const LengthMap& map, const NoiseSource& noise) {
    if (noise.field != nullptr) {
        const NoiseField& field = *noise.field;
        const bool smooth = noise.smooth;
        fill_length_map(map, [&field, smooth](int32_t x, int32_t y) { return sample(field, x, y, smooth); });
    } else if (noise.layer != nullptr) {
        fill_length_map(map, [&noise](int32_t x, int32_t y) { return layer_noise<Pixel>(noise, x, y); });
    } else {
        fill_length_map(map, [](int32_t, int32_t) { return 0.0f; });
    }
}

template void build_length_map<PF_Pixel8>(const LengthMap&, const NoiseSource&);
template void build_length_map<PF_Pixel16>(const LengthMap&, const NoiseSource&);
template void build_length_map<PF_PixelFloat>(const LengthMap&, const NoiseSource&);
