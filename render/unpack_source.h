// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// Converts the host's input world into the RGBA float plane `source`, for
// each pixel depth.
#pragma once

#include "render/render_context.h"

// Fills every element of ctx.source from `input` (red, green, blue, alpha on
// the 0..1 scale; float channels unchanged); the plane holds input.width ×
// input.height pixels.
// Instantiated for PF_Pixel8, PF_Pixel16 and PF_PixelFloat.
template <typename Pixel>
void unpack_source(RenderContext& ctx, const PF_EffectWorld& input);
