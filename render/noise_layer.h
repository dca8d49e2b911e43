// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// When a render uses the Noise Layer it checked out: a layer of the size of
// the effect's own layer at the frame's resolution whose rows hold pixels of
// the render's type. Any other layer is not used (noise 0) and not read.
#pragma once

#include <cmath>
#include <cstdint>
#include <type_traits>

#include "hostapi/pf_types.h"

// The size a Noise Layer must have along one axis: the effect's layer edge
// (in_data width or height) times the downsample factor, in single
// precision, rounded up.
inline float noise_layer_edge(A_long layer_edge, float downsample) {
    return std::ceil(static_cast<float>(layer_edge) * downsample);
}

// Whether `layer` has that size; the comparison is between floats.
inline bool noise_layer_fits(const PF_EffectWorld& layer, A_long layer_width, A_long layer_height,
                             float downsample) {
    return static_cast<float>(layer.height) == noise_layer_edge(layer_height, downsample) &&
           static_cast<float>(layer.width) == noise_layer_edge(layer_width, downsample);
}

// Whether the layer's rows hold `width` pixels of the render's type: rows at
// least that long, and for the integer depths the deep flag that marks
// 16-bit worlds set exactly for a 16-bit render. A layer with shorter rows
// would be read past their ends, one of another depth misread. No flag marks
// a float world: a float layer in an 8-bit render looks like an 8-bit world
// with padded rows, and is read within its rows.
template <typename Pixel>
bool noise_layer_holds(const PF_EffectWorld& layer) {
    if (layer.data == nullptr || layer.width < 0 || layer.height < 0 ||
        static_cast<int64_t>(layer.rowbytes) < static_cast<int64_t>(layer.width) * static_cast<int64_t>(sizeof(Pixel))) {
        return false;
    }
    const bool deep = (layer.world_flags & PF_WorldFlag_DEEP) != 0;
    if constexpr (std::is_same_v<Pixel, PF_Pixel8>) {
        return !deep;
    } else if constexpr (std::is_same_v<Pixel, PF_Pixel16>) {
        return deep;
    } else {
        return true;  // a float world's rows are longer than any other world's of its width
    }
}
