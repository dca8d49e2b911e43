// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// Converts the host's input world into the RGBA float plane `source` and
// clears `accum`, for each pixel depth.
#pragma once

#include "render/render_context.h"

// Fills every element of ctx.source from `input` (red, green, blue, alpha on
// the 0..1 scale; float channels unchanged) and sets every element of
// ctx.accum to 0. Both planes hold input.width × input.height pixels.
// Instantiated for PF_Pixel8, PF_Pixel16 and PF_PixelFloat.
template <typename Pixel>
void unpack_source(RenderContext& ctx, const PF_EffectWorld& input);
