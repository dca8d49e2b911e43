// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "render/pack_result.h"

#include <cstdint>

#include "render/pixel_traits.h"

namespace {
// Brightness Gain raises colour up to full; there is no lower clamp here.
float gained(float gain, float value) {
    const float v = gain * value;
    return v >= 1.0f ? 1.0f : v;
}
}  // namespace

template <typename Pixel>
void pack_pixels(void* target, int x, int y, int count, const float* rgba) {
    const PackTarget& t = *static_cast<const PackTarget*>(target);
    const float gain = t.brightness_gain;
    // Only the row's pixels handed over are written, never the bytes behind them.
    auto* row = reinterpret_cast<Pixel*>(static_cast<uint8_t*>(t.output->data) +
                                         static_cast<int64_t>(y) * t.output->rowbytes) +
                x;
    for (int i = 0; i < count; ++i) {
        Pixel& pixel = row[i];
        const float* acc = rgba + 4 * i;
        pixel.alpha = float_to_channel<Pixel>(acc[3]);
        pixel.red = float_to_channel<Pixel>(gained(gain, acc[0]));
        pixel.green = float_to_channel<Pixel>(gained(gain, acc[1]));
        pixel.blue = float_to_channel<Pixel>(gained(gain, acc[2]));
    }
}

template void pack_pixels<PF_Pixel8>(void*, int, int, int, const float*);
template void pack_pixels<PF_Pixel16>(void*, int, int, int, const float*);
template void pack_pixels<PF_PixelFloat>(void*, int, int, int, const float*);
