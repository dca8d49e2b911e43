// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "hostapi/stage_times.h"

#include <mutex>

namespace {

// Renders may run at once in several instances of the effect.
std::mutex g_lock;
StageTime g_stage_times[STAGE_COUNT];

constexpr const char* kStageNames[STAGE_COUNT] = {
    "unpack",          "noise source",       "size map",   "length map",
    "polar planes",    "resample to polar",  "fade edges", "smear",
    "resolve",         "resample to image",  "pack",
};

}  // namespace

const char* stage_name(Stage stage) {
    return kStageNames[static_cast<int>(stage)];
}

void add_stage_time(Stage stage, double seconds) {
    const std::lock_guard<std::mutex> lock(g_lock);
    StageTime& t = g_stage_times[static_cast<int>(stage)];
    t.seconds += seconds;
    ++t.runs;
}

StageTime stage_time(Stage stage) {
    const std::lock_guard<std::mutex> lock(g_lock);
    return g_stage_times[static_cast<int>(stage)];
}
