// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// What differs between the host's pixel depths: the channel type, the value
// that means full, and the conversion of one channel to and from the float
// scale (0 none, 1 full) of the render planes.
#pragma once

#include <bit>
#include <cstdint>

#include "hostapi/pf_types.h"

template <typename Pixel>
struct PixelTraits;

template <>
struct PixelTraits<PF_Pixel8> {
    using Channel = A_u_char;
    static constexpr float scale = 0.003921569f;  // nearest float to 1/255
    static constexpr float full = 255.0f;
    static constexpr bool is_float = false;
};

template <>
struct PixelTraits<PF_Pixel16> {
    using Channel = A_u_short;
    static constexpr float scale = 1.0f / 32768.0f;  // 16-bit full is 32768, not 65535
    static constexpr float full = 32768.0f;
    static constexpr bool is_float = false;
};

template <>
struct PixelTraits<PF_PixelFloat> {
    using Channel = PF_FpShort;
    static constexpr float scale = 1.0f;
    static constexpr float full = 1.0f;
    static constexpr bool is_float = true;
};

static_assert(std::bit_cast<uint32_t>(PixelTraits<PF_Pixel8>::scale) == 0x3B808081u);
static_assert(PixelTraits<PF_Pixel16>::scale == 0x1p-15f);

// A host channel on the float scale: scaled in single precision; float
// channels pass unchanged, whatever their value.
template <typename Pixel>
inline float channel_to_float(typename PixelTraits<Pixel>::Channel value) {
    if constexpr (PixelTraits<Pixel>::is_float) {
        return value;
    } else {
        return static_cast<float>(value) * PixelTraits<Pixel>::scale;
    }
}

// A float-scale value as a host channel: × full in single precision and
// truncated towards zero. Integer channels cannot hold what lies outside
// 0..full, so such values are stored clamped and NaN as 0; float channels
// store the value as is.
template <typename Pixel>
inline typename PixelTraits<Pixel>::Channel float_to_channel(float value) {
    using Traits = PixelTraits<Pixel>;
    if constexpr (Traits::is_float) {
        return value;
    } else {
        const float scaled = value * Traits::full;
        if (!(scaled >= 0.0f)) {  // negative or NaN
            return 0;
        }
        if (scaled >= Traits::full) {
            return static_cast<typename Traits::Channel>(Traits::full);
        }
        return static_cast<typename Traits::Channel>(scaled);
    }
}
