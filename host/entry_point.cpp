// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// The one function the host calls: dispatches each command to its handler
// and turns any exception into PF_Err_INTERNAL_STRUCT_DAMAGED.
#include "host/entry_point.h"

#include "host/commands.h"
#include "host/module_pin.h"

QEL_EXPORT PF_Err entryPointFunc(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                                 PF_LayerDef* output, void* extra) {
    // The OpenMP workers outlive an unload of the module; keep it mapped.
    pin_module_once();
    try {
        switch (cmd) {
            case PF_Cmd_ABOUT: return about(in_data, out_data);
            case PF_Cmd_GLOBAL_SETUP: return global_setup(in_data, out_data);
            case PF_Cmd_PARAMS_SETUP: return params_setup(in_data, out_data);
            case PF_Cmd_RENDER: return direct_render(in_data, params, output);
            case PF_Cmd_UPDATE_PARAMS_UI: return update_params_ui(in_data);
            case PF_Cmd_SMART_PRE_RENDER:
                return smart_pre_render(in_data, static_cast<PF_PreRenderExtra*>(extra));
            case PF_Cmd_SMART_RENDER: return smart_render(in_data, static_cast<PF_SmartRenderExtra*>(extra));
            default: return PF_Err_NONE;  // commands the effect does not handle
        }
    } catch (...) {
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    }
}
