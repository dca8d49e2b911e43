// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// Identity, version and global flags of the effect. The plug-in property list
// repeats these numbers; the two must change together.
#pragma once

#include "hostapi/pf_in_out.h"

inline constexpr A_u_long kEffectVersion = 0x88000;  // 1.1.0, stage develop, build 0
inline constexpr PF_OutFlags kEffectOutFlags =
    PF_OutFlag_USE_OUTPUT_EXTENT | PF_OutFlag_DEEP_COLOR_AWARE | PF_OutFlag_SEND_UPDATE_PARAMS_UI;
inline constexpr PF_OutFlags2 kEffectOutFlags2 = PF_OutFlag2_PARAM_GROUP_START_COLLAPSED_FLAG |
                                                 PF_OutFlag2_SUPPORTS_SMART_RENDER |
                                                 PF_OutFlag2_FLOAT_COLOR_AWARE;
static_assert(kEffectOutFlags == 0x6000040);
static_assert(kEffectOutFlags2 == 0x1408);

inline constexpr const char* kEffectDisplayName = "Qel RadialBlur";
inline constexpr const char* kEffectMatchName = "Qel RadialBlur";
inline constexpr const char* kEffectCategory = "Qel Plug-ins";
inline constexpr const char* kAegpRegistrationName = "QelRadialBlur";
