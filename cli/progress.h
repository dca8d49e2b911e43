// A one-line progress bar for animations, drawn on stderr only when stderr
// is a terminal (so logs and pipes stay clean).
#pragma once

#include <cstdio>
#include <string>

struct Progress {
    bool enabled = false;
    int total = 0;
};

Progress start_progress(int total);
// Redraws the bar after `done` of `total` frames.
void show_progress(const Progress& progress, int done, double elapsed_seconds);
// Ends the bar's line.
void end_progress(const Progress& progress);

// The bar's text, without the carriage return: "[#####.....]  5/10 frames  2.1 s".
std::string progress_line(int done, int total, double elapsed_seconds, int width);
