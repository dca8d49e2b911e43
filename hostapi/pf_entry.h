// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// The effect's one exported function, as the host calls it.
#pragma once

#include "hostapi/pf_smart.h"

// A module of another plug-in interface that links the effect in (the
// OpenFX plug-in on Windows) compiles the entry point with
// QEL_EFFECT_NOT_EXPORTED: its own functions are the module's only exports.
#if defined(QEL_EFFECT_NOT_EXPORTED)
#define QEL_EXPORT extern "C"
#define QEL_IMPORT_DECL extern "C"
#elif defined(_WIN32)
#define QEL_EXPORT extern "C" __declspec(dllexport)
#define QEL_IMPORT_DECL extern "C" __declspec(dllimport)
#else
#define QEL_EXPORT extern "C" __attribute__((visibility("default")))
#define QEL_IMPORT_DECL extern "C"
#endif

using PF_EntryPointFunc = PF_Err (*)(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data,
                                     PF_ParamDef* params[], PF_LayerDef* output, void* extra);
