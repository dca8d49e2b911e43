// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// Converts the RGBA float plane `accum` into the host's output world,
// applying Brightness Gain, for each pixel depth.
#pragma once

#include "render/render_context.h"

// Writes every pixel of `output` from ctx.accum (output.width × output.height
// pixels): red, green and blue times ctx.brightness_gain, each clamped to at
// most 1; alpha as it is. Integer depths truncate value × full and store what
// lies outside 0..full clamped, NaN as 0. Instantiated for PF_Pixel8,
// PF_Pixel16 and PF_PixelFloat.
template <typename Pixel>
void pack_result(const RenderContext& ctx, PF_EffectWorld& output);
