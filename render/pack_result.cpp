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
void pack_result(const RenderContext& ctx, PF_EffectWorld& output) {
    const int64_t width = output.width;
    const int64_t height = output.height;
    const int64_t rowbytes = output.rowbytes;
    auto* const base = static_cast<uint8_t*>(output.data);
    const float* const accum = ctx.accum;
    const float gain = ctx.brightness_gain;

#pragma omp parallel for schedule(static)
    for (int64_t y = 0; y < height; ++y) {
        // Only the row's `width` pixels are written, never the bytes behind them.
        auto* row = reinterpret_cast<Pixel*>(base + y * rowbytes);
        const float* acc = accum + y * width * 4;
        for (int64_t x = 0; x < width; ++x) {
            Pixel& pixel = row[x];
            pixel.alpha = float_to_channel<Pixel>(acc[4 * x + 3]);
            pixel.red = float_to_channel<Pixel>(gained(gain, acc[4 * x + 0]));
            pixel.green = float_to_channel<Pixel>(gained(gain, acc[4 * x + 1]));
            pixel.blue = float_to_channel<Pixel>(gained(gain, acc[4 * x + 2]));
        }
    }
}

template void pack_result<PF_Pixel8>(const RenderContext&, PF_EffectWorld&);
template void pack_result<PF_Pixel16>(const RenderContext&, PF_EffectWorld&);
template void pack_result<PF_PixelFloat>(const RenderContext&, PF_EffectWorld&);
