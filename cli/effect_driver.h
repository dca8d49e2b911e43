// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// Drives the effect through its entry point the way the compositing host
// does: global setup and parameter setup once, then for every frame the
// parameter values, a smart pre-render and a smart render.
#pragma once

#include <string>
#include <vector>

#include "cli/param_table.h"
#include "cli/param_values.h"
#include "cli/stats.h"
#include "hostcore/host.h"

struct FrameSize {
    int layer_width = 0;   // the full-resolution layer
    int layer_height = 0;
    int downsample = 1;    // the frame renders at 1/downsample
};

// Global setup and parameter setup on a host whose `entry` is set; the frame
// (layer size and downsample factor) is set first, as a host does before it
// sends any command. Returns the parameters the effect declared. Throws
// CliError when a command fails.
ParamTable start_effect(hostcore::Host& host, const FrameSize& frame);

// The effect's About text, with its line breaks as newlines.
std::string about_text(hostcore::Host& host);

// Sets every parameter for frame `frame` of the animation over `animation`
// (a still: frame 1 of 1-1) on a layer of `size`:
// the effect's defaults, then the values given, interpolated along the
// animation. Points arrive in layer pixels scaled by 1/downsample, as a host
// delivers them in a draft render; Center without a value stays at the
// declared default (the middle of the layer). `noise_layer` is the world the
// Noise Layer parameter hands out, or null.
void set_frame_params(hostcore::Host& host, const std::vector<ParamValue>& values, int frame,
                      const FrameRange& animation,
                      const FrameSize& size, const hostcore::World* noise_layer);

// Smart pre-render and smart render of one frame at the depth of `output`.
// Throws CliError when the effect returns an error.
void render_with_effect(hostcore::Host& host, hostcore::World& input, hostcore::World& output,
                        RenderStats& stats);
