// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// Reads the frame's parameters from the host into a RenderContext, converted
// into the units the render stages use.
#pragma once

#include "render/render_context.h"

// Reads seventeen parameters in a fixed order. Every record is checked in,
// also when its check-out was skipped or failed; once a check-out or check-in
// has failed, later parameters are no longer checked out. Stores `in_data`
// and `output` in the context and returns the first failure's code, or 0.
// The same function serves every bit depth.
PF_Err fetch_render_params(PF_InData* in_data, PF_EffectWorld* output, RenderContext& ctx);
