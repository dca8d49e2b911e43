// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// What a qel-render command line asks for, before anything is read or
// rendered: what INPUT and OUTPUT are (an image, a numbered image sequence
// or a video), which frames make the animation, and which of them this run
// renders.
#pragma once

#include <string>

#include "cli/animation.h"
#include "cli/options.h"
#include "cli/video_file.h"

enum class Media { IMAGE, SEQUENCE, VIDEO };

// A video by its extension, a sequence by its frame slot, else an image.
Media media_of(const std::string& path);

struct JobPlan {
    Media input = Media::IMAGE;
    Media output = Media::IMAGE;
    bool animation = false;  // false: one still from one image
    FrameRange frames;       // the animation's frames (a still: 1-1)
    FrameRange render;       // the frames this run renders (--chunk)
    VideoInfo video;         // the input video, when it is one
    int fps_num = 24;        // the rate of a video output
    int fps_den = 1;
};

// Checks the combination of INPUT, OUTPUT and the frame options, finds an
// input sequence's frames on disk and probes an input video. Throws
// CliError.
JobPlan plan_job(const Options& options, const std::string& input, const std::string& output);
