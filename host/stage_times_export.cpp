// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "host/stage_times_export.h"

#include "hostapi/stage_times.h"

#if !defined(_WIN32)
int qel_stage_times(QelStageTime* out, int capacity) {
    for (int i = 0; i < STAGE_COUNT && i < capacity; ++i) {
        const Stage stage = static_cast<Stage>(i);
        const StageTime t = stage_time(stage);
        out[i] = QelStageTime{stage_name(stage), t.seconds, static_cast<long long>(t.runs)};
    }
    return STAGE_COUNT;
}
#endif
