// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// Progress of an animation on stderr: a one-line bar with the frame count
// and the time left when stderr is a terminal, else one line per finished
// frame (for the logs of render farms). Nothing for a still.
#pragma once

#include <cstdio>
#include <string>

struct Progress {
    bool bar = false;
    bool lines = false;
    int total = 0;
};

// `total` frames to render; 0 for a still.
Progress start_progress(int total);
// After `done` of the frames, the last one `frame`.
void show_progress(const Progress& progress, int frame, int done, double elapsed_seconds);
// Ends the bar's line.
void end_progress(Progress& progress);

// The bar's text, without the carriage return:
// "[#####.....]  5/10 frames  2.1 s, 2.1 s left".
std::string progress_line(int done, int total, double elapsed_seconds, int width);
// The line for a finished frame: "frame 1003 done (3 of 48, 2.1 s, 31.5 s left)".
std::string frame_done_line(int frame, int done, int total, double elapsed_seconds);
