// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// The one export of the Linux library besides entryPointFunc: the time spent
// in each render stage and blur pass, for a command-line host's statistics.
// The Windows plug-in exports only entryPointFunc.
#pragma once

#include "hostapi/pf_entry.h"

struct QelStageTime {
    const char* name;  // static text, e.g. "smear"
    double seconds;    // summed over all renders since the library was loaded
    long long runs;    // how often the stage ran
};

#if !defined(_WIN32)
// Writes up to `capacity` stages, in the order the render runs them, and
// returns how many stages there are.
QEL_EXPORT int qel_stage_times(QelStageTime* out, int capacity);
#endif
