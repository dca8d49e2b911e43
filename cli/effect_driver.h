// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// qel-render's values and frames on an effect session (embed/): global
// setup and parameter setup once, then for every frame the parameter values
// along the animation, a smart pre-render and a smart render. Failures
// become CliError.
#pragma once

#include <string>
#include <vector>

#include "cli/animation.h"
#include "cli/param_table.h"
#include "cli/param_values.h"
#include "cli/stats.h"
#include "embed/effect_session.h"

struct FrameSize {
    int layer_width = 0;   // the full-resolution layer
    int layer_height = 0;
    int downsample = 1;    // the frame renders at 1/downsample

    FrameShape shape() const {
        return FrameShape{layer_width, layer_height, 1, static_cast<A_u_long>(downsample)};
    }
};

// Global setup and parameter setup on the session, for frames of `frame`.
// Returns the parameters the effect declared. Throws CliError when a command
// fails.
ParamTable start_effect(EffectSession& session, const FrameSize& frame);

// The effect's About text, with its line breaks as newlines.
std::string about_text(EffectSession& session);

// The values of frame `frame` of the animation over `animation` (a still:
// frame 1 of 1-1): the values given, interpolated along the animation;
// every other parameter keeps the effect's default. `noise_layer` is the
// world the Noise Layer parameter hands out, or null.
EffectValues frame_values(const std::vector<ParamValue>& values, int frame, const FrameRange& animation,
                          const hostcore::World* noise_layer);

// Sets every parameter of frame `frame` (at its time: frame 1 at 0) on a layer of `size`.
void set_frame_params(EffectSession& session, const std::vector<ParamValue>& values, int frame,
                      const FrameRange& animation, const FrameSize& size, const hostcore::World* noise_layer);

// Smart pre-render and smart render of one frame at the depth of `output`,
// with the values last set. Throws CliError when the effect returns an error.
void render_with_effect(EffectSession& session, hostcore::World& input, hostcore::World& output,
                        RenderStats& stats);
