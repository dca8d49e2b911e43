// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "host/commands.h"
#include "host/string_table.h"
#include "hostapi/suite_cache.h"

PF_Err about(PF_InData* in_data, PF_OutData* out_data) {
    SuiteCache suites(in_data->pica_basicP);
    // The formatter's result is not looked at: About has nothing to report.
    suites.ansi().sprintf(out_data->return_msg, "%s v%d.%d.%d\r%s", StringTable(STR_NAME), 1, 1, 0,
                          StringTable(STR_DESCRIPTION));
    return PF_Err_NONE;
}
