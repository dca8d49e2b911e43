// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "cli/stats.h"

#include <cstdio>

#include "host/stage_times_export.h"

void add_time(RenderStats& stats, const std::string& stage, double seconds) {
    for (StageTime& s : stats.stages) {
        if (s.name == stage) {
            s.seconds += seconds;
            ++s.count;
            return;
        }
    }
    stats.stages.push_back(StageTime{stage, seconds, 1});
}

std::string stats_text(const RenderStats& stats) {
    std::string t = "stage                     total ms    runs    ms/run\n";
    for (const StageTime& s : stats.stages) {
        char line[160];
        std::snprintf(line, sizeof line, "%-24s %10.2f %7d %9.2f\n", s.name.c_str(),
                      s.seconds * 1000.0, s.count, s.seconds * 1000.0 / s.count);
        t += line;
    }
    return t;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string effect_stages_text() {
    QelStageTime times[32];
    const int count = qel_stage_times(times, 32);
    std::string t = "effect stage              total ms    runs    ms/run\n";
    for (int i = 0; i < count && i < 32; ++i) {
        if (times[i].runs == 0) {
            continue;
        }
        char line[160];
        std::snprintf(line, sizeof line, "%-24s %10.2f %7lld %9.2f\n", times[i].name,
                      times[i].seconds * 1000.0, times[i].runs,
                      times[i].seconds * 1000.0 / static_cast<double>(times[i].runs));
        t += line;
    }
    return t;
}
