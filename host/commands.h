// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// The command handlers the entry point dispatches to. Each returns a host
// error code; a refused host suite leaves as the thrown PF_Err 516.
#pragma once

#include "hostapi/pf_smart.h"

// The id the host gave the effect at global setup; 0 until then.
extern AEGP_PluginID aegp_plugin_id;

PF_Err about(PF_InData* in_data, PF_OutData* out_data);
PF_Err global_setup(PF_InData* in_data, PF_OutData* out_data);
PF_Err params_setup(PF_InData* in_data, PF_OutData* out_data);
PF_Err update_params_ui(PF_InData* in_data);
PF_Err smart_pre_render(PF_InData* in_data, PF_PreRenderExtra* extra);
PF_Err smart_render(PF_InData* in_data, PF_SmartRenderExtra* extra);
PF_Err direct_render(PF_InData* in_data, PF_ParamDef* params[], PF_LayerDef* output);
