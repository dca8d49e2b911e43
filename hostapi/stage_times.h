// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// Wall-clock time spent in each stage of the render and in each pass of the
// blur, summed since the library was loaded: a small process-wide record that
// a host may read after a render (qel_stage_times on Linux). Recorded from
// the render command's thread between the parallel regions, under a lock:
// instances of the effect may render at once.
#pragma once

#include <chrono>
#include <cstdint>

enum class Stage : int {
    UNPACK,
    NOISE_SOURCE,
    SIZE_MAP,
    LENGTH_MAP,
    POLAR_PLANES,       // allocating the blur's polar planes
    RESAMPLE_TO_POLAR,  // blur pass 1
    FADE_EDGES,         // pass 2
    SMEAR,              // pass 3
    RESOLVE,            // pass 4
    RESAMPLE_TO_IMAGE,  // pass 5, with the conversion into the output world
    PACK,               // no longer a stage of its own (pass 5 converts); kept for the record's layout
    COUNT
};

inline constexpr int STAGE_COUNT = static_cast<int>(Stage::COUNT);

struct StageTime {
    double seconds = 0.0;
    int64_t runs = 0;
};

const char* stage_name(Stage stage);
void add_stage_time(Stage stage, double seconds);
StageTime stage_time(Stage stage);

// Adds the time from its construction to its destruction to one stage.
struct StageTimer {
    Stage stage;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();

    explicit StageTimer(Stage s) : stage(s) {}
    StageTimer(const StageTimer&) = delete;
    StageTimer& operator=(const StageTimer&) = delete;
    ~StageTimer() {
        add_stage_time(stage, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
};
