// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "host/commands.h"
#include "host/effect_info.h"
#include "hostapi/suite_cache.h"

AEGP_PluginID aegp_plugin_id = 0;

PF_Err global_setup(PF_InData* in_data, PF_OutData* out_data) {
    // Written before anything that can fail, so the host always learns them.
    out_data->my_version = kEffectVersion;
    out_data->out_flags = kEffectOutFlags;
    out_data->out_flags2 = kEffectOutFlags2;

    SuiteCache suites(in_data->pica_basicP);
    // A failed registration only disables the visibility updates; setup goes on.
    suites.utility().AEGP_RegisterWithAEGP(nullptr, kAegpRegistrationName, &aegp_plugin_id);
    return PF_Err_NONE;
}
