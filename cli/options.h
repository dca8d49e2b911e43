// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// The command line of qel-render, split into its parts. Effect parameter
// values stay text here: their meaning (type, range, popup choices) comes from
// the definitions the effect declares, so they are converted later
// (param_values.h).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/animation.h"

struct ParamSetting {
    std::string option;  // option name without the dashes, e.g. "outer-strength"
    int index = 0;       // the effect's parameter index
    std::string text;    // the value as given
};

struct Options {
    bool help = false;
    bool version = false;
    bool about = false;
    bool list_params = false;
    bool stats = false;
    bool list_frames = false;    // print the animation's first and last frame
    bool skip_existing = false;  // leave the frames whose files are finished alone
    bool in_place = false;       // an OUTPUT may replace the INPUT files it names
    bool allow_damaged = false;  // a video INPUT that loses frames to damage renders what decodes
    int depth = 0;       // 8, 16 or 32; 0 = from the input file
    int downsample = 1;  // render at 1/N resolution
    std::optional<FrameRange> frames;  // none: a still, or every frame of a sequence or video
    std::optional<FrameRange> chunk;   // none: every frame of the animation
    int fps_num = 0;     // frame rate of a video written from stills or images; 0 = default
    int fps_den = 1;
    std::string codec;   // video encoder; empty = the container's default
    int memory_limit_mb = 0;  // 0 = three quarters of the machine's memory
    int kernels = -1;         // widest kernel set: 0 sse2, 1 avx2, 2 avx512; -1 = the processor's widest
    std::vector<ParamSetting> params;  // in command-line order; a later one wins
    std::vector<std::string> positional;  // INPUT OUTPUT
};

// Splits argv (without the program name). Throws CliError for an unknown
// option, a missing value or a malformed depth, downsample, frame range or
// frame rate.
Options parse_options(const std::vector<std::string>& args);
