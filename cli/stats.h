// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// Timings for --stats: named stages, summed over all frames.
#pragma once

#include <chrono>
#include <string>
#include <vector>

struct StageTime {
    std::string name;
    double seconds = 0;
    int count = 0;
};

struct RenderStats {
    std::vector<StageTime> stages;  // in the order first recorded
};

void add_time(RenderStats& stats, const std::string& stage, double seconds);

// The stages with their total time, and the mean per frame where a stage ran
// more than once.
std::string stats_text(const RenderStats& stats);

// The effect's own stage and blur pass times (summed over all frames), read
// from the plug-in library after the renders.
std::string effect_stages_text();

// Seconds since `start`.
double seconds_since(std::chrono::steady_clock::time_point start);
