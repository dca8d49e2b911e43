// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "render/unpack_source.h"

#include <cstdint>

#include "render/pixel_traits.h"

template <typename Pixel>
void unpack_source(RenderContext& ctx, const PF_EffectWorld& input) {
    const int64_t width = input.width;
    const int64_t height = input.height;
    const int64_t rowbytes = input.rowbytes;
    const auto* base = static_cast<const uint8_t*>(input.data);
    float* const source = ctx.source;

#pragma omp parallel for schedule(static)
    for (int64_t y = 0; y < height; ++y) {
        // Only the row's `width` pixels are read, never the bytes behind them.
        const auto* row = reinterpret_cast<const Pixel*>(base + y * rowbytes);
        float* src = source + y * width * 4;
        for (int64_t x = 0; x < width; ++x) {
            const Pixel& pixel = row[x];
            src[4 * x + 0] = channel_to_float<Pixel>(pixel.red);
            src[4 * x + 1] = channel_to_float<Pixel>(pixel.green);
            src[4 * x + 2] = channel_to_float<Pixel>(pixel.blue);
            src[4 * x + 3] = channel_to_float<Pixel>(pixel.alpha);
        }
    }
}

template void unpack_source<PF_Pixel8>(RenderContext&, const PF_EffectWorld&);
template void unpack_source<PF_Pixel16>(RenderContext&, const PF_EffectWorld&);
template void unpack_source<PF_PixelFloat>(RenderContext&, const PF_EffectWorld&);
