// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "cli/progress.h"

#include <unistd.h>

namespace {

std::string seconds_text(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", seconds);
    return text;
}

double seconds_left(int done, int total, double elapsed_seconds) {
    return done > 0 ? elapsed_seconds / done * (total - done) : 0.0;
}

}  // namespace

Progress start_progress(int total) {
    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    return Progress{total > 0 && terminal, total > 0 && !terminal, total};
}

std::string progress_line(int done, int total, double elapsed_seconds, int width) {
    const int filled = total > 0 ? static_cast<int>(static_cast<long long>(done) * width / total) : width;
    const std::string bar = "[" + std::string(static_cast<size_t>(filled), '#') +
                            std::string(static_cast<size_t>(width - filled), '.') + "]";
    return bar + " " + std::to_string(done) + "/" + std::to_string(total) + " frames  " +
           seconds_text(elapsed_seconds) + ", " + seconds_text(seconds_left(done, total, elapsed_seconds)) +
           " left";
}

std::string frame_done_line(int frame, int done, int total, double elapsed_seconds) {
    return "frame " + std::to_string(frame) + " done (" + std::to_string(done) + " of " + std::to_string(total) +
           ", " + seconds_text(elapsed_seconds) + ", " + seconds_text(seconds_left(done, total, elapsed_seconds)) +
           " left)";
}

void show_progress(const Progress& progress, int frame, int done, double elapsed_seconds) {
    if (progress.bar) {
        std::fprintf(stderr, "\r%s", progress_line(done, progress.total, elapsed_seconds, 30).c_str());
    } else if (progress.lines) {
        std::fprintf(stderr, "qel-render: %s\n", frame_done_line(frame, done, progress.total, elapsed_seconds).c_str());
    }
    std::fflush(stderr);
}

void end_progress(Progress& progress) {
    if (progress.bar) {
        std::fputc('\n', stderr);
        progress.bar = false;  // ended once
    }
}
