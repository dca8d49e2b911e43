// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// The per-pixel blur-length factor: Size Variation (larger objects blur
// longer) times Noise Variation (a noise field or a layer's luminance).
#pragma once

#include <cstdint>

#include "hostapi/pf_types.h"
#include "variation/noise_field.h"

// 0.299 r + 0.587 g + 0.114 b, computed in double.
float layer_luminance(float r, float g, float b);

// The map to fill and the terms of its factor.
struct LengthMap {
    float* values = nullptr;          // width × height, every element written
    const float* size_map = nullptr;  // object sizes, width × height; null: size 1 everywhere
    int32_t width = 0;
    int32_t height = 0;
    float size_map_max = 1.0f;     // largest object size
    float size_variation = 0.0f;   // fraction 0..1
    float noise_variation = 0.0f;  // fraction 0..1
};

// Where the noise comes from: a noise field built for this width and height,
// or a layer, read at each pixel's place in it. With neither, every pixel
// gets noise 0.
struct NoiseSource {
    const NoiseField* field = nullptr;
    bool smooth = false;                    // smooth or block noise of the field
    const PF_EffectWorld* layer = nullptr;  // a layer of the render's pixel type
    int32_t origin_x = 0;                   // the pixels' world in the layer
    int32_t origin_y = 0;
};

// Writes every element of map.values. The pixel type is the render's depth;
// it matters only for reading a noise layer.
//
// Without a size map, and without noise (Noise Variation 0 over a noise field
// or over no source; a layer's pixels may be anything, even not a number),
// every element is the same: uniform_length gives it, and the render need
// not store the map.
template <typename Pixel>
void build_length_map(const LengthMap& map, const NoiseSource& noise);

bool length_map_uniform(const LengthMap& map, const NoiseSource& noise);
float uniform_length(const LengthMap& map);

extern template void build_length_map<PF_Pixel8>(const LengthMap&, const NoiseSource&);
extern template void build_length_map<PF_Pixel16>(const LengthMap&, const NoiseSource&);
extern template void build_length_map<PF_PixelFloat>(const LengthMap&, const NoiseSource&);
