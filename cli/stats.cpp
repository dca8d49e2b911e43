#include "cli/stats.h"

#include <cstdio>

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
