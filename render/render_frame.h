// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// The render core: copies the input to the output, and unless no strength
// or edge fade is set, runs every stage of the blur into the output.
#pragma once

#include "render/render_context.h"

// `ctx` must come filled from fetch_render_params; input and output have
// the same size. Returns 0, the host's error, or PF_Err_OUT_OF_MEMORY when
// the host cannot supply the planes (the output then holds the input copy).
template <typename Pixel>
PF_Err render_frame(PF_InData* in_data, PF_EffectWorld* input, PF_EffectWorld* output, RenderContext& ctx);
