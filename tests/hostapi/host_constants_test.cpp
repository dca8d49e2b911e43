// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// The host's interface as the effect and every host of ours see it: one
// header serves both, so a wrong value there would pass every other test
// and still break a real host. Each constant against its stated value.
#include <gtest/gtest.h>

#include <string>

#include "hostapi/pf_smart.h"

namespace {

TEST(HostConstants, CommandSelectors) {
    const struct {
        long long value, stated;
    } cases[] = {
        {PF_Cmd_ABOUT, 0},       {PF_Cmd_GLOBAL_SETUP, 1},      {PF_Cmd_PARAMS_SETUP, 4},
        {PF_Cmd_RENDER, 11},     {PF_Cmd_UPDATE_PARAMS_UI, 14}, {PF_Cmd_SMART_PRE_RENDER, 23},
        {PF_Cmd_SMART_RENDER, 24},
    };
    for (const auto& c : cases) EXPECT_EQ(c.value, c.stated);
}

TEST(HostConstants, ParameterTypes) {
    const struct {
        long long value, stated;
    } cases[] = {
        {PF_Param_LAYER, 0}, {PF_Param_SLIDER, 1},        {PF_Param_FIX_SLIDER, 2},  {PF_Param_ANGLE, 3},
        {PF_Param_CHECKBOX, 4}, {PF_Param_POINT, 6},      {PF_Param_POPUP, 7},       {PF_Param_FLOAT_SLIDER, 10},
        {PF_Param_GROUP_START, 13}, {PF_Param_GROUP_END, 14},
    };
    for (const auto& c : cases) EXPECT_EQ(c.value, c.stated);
}

TEST(HostConstants, FlagsAndErrorCodes) {
    const struct {
        const char* name;
        long long value, stated;
    } cases[] = {
        {"PF_OutFlag_USE_OUTPUT_EXTENT", PF_OutFlag_USE_OUTPUT_EXTENT, 0x40},
        {"PF_OutFlag_DEEP_COLOR_AWARE", PF_OutFlag_DEEP_COLOR_AWARE, 0x2000000},
        {"PF_OutFlag_SEND_UPDATE_PARAMS_UI", PF_OutFlag_SEND_UPDATE_PARAMS_UI, 0x4000000},
        {"PF_OutFlag2_PARAM_GROUP_START_COLLAPSED_FLAG", PF_OutFlag2_PARAM_GROUP_START_COLLAPSED_FLAG, 0x8},
        {"PF_OutFlag2_SUPPORTS_SMART_RENDER", PF_OutFlag2_SUPPORTS_SMART_RENDER, 0x400},
        {"PF_OutFlag2_FLOAT_COLOR_AWARE", PF_OutFlag2_FLOAT_COLOR_AWARE, 0x1000},
        {"PF_ParamFlag_USE_VALUE_FOR_OLD_PROJECTS", PF_ParamFlag_USE_VALUE_FOR_OLD_PROJECTS, 0x80},
        {"PF_ValueDisplayFlag_PERCENT", PF_ValueDisplayFlag_PERCENT, 1},
        {"PF_LayerDefault_NONE", PF_LayerDefault_NONE, 0},
        {"AEGP_DynStreamFlag_HIDDEN", AEGP_DynStreamFlag_HIDDEN, 2},
        {"PF_RenderOutputFlag_RETURNS_EXTRA_PIXELS", PF_RenderOutputFlag_RETURNS_EXTRA_PIXELS, 1},
        {"PF_WorldFlag_DEEP", PF_WorldFlag_DEEP, 1},
        {"PF_Err_NONE", PF_Err_NONE, 0},
        {"PF_Err_OUT_OF_MEMORY", PF_Err_OUT_OF_MEMORY, 4},
        {"PF_Err_INTERNAL_STRUCT_DAMAGED", PF_Err_INTERNAL_STRUCT_DAMAGED, 512},
        {"PF_Err_BAD_CALLBACK_PARAM", PF_Err_BAD_CALLBACK_PARAM, 516},
        {"PF_FIXED_ONE", PF_FIXED_ONE, 0x10000},
    };
    for (const auto& c : cases) EXPECT_EQ(c.value, c.stated) << c.name;
}

TEST(HostConstants, SuiteNamesAndVersions) {
    const struct {
        std::string name;
        int version;
        const char* stated_name;
        int stated_version;
    } cases[] = {
        {kPFANSISuite, kPFANSISuiteVersion1, "PF ANSI Suite", 1},
        {kAEGPUtilitySuite, kAEGPUtilitySuiteVersion7, "AEGP Utility Suite", 7},
        {kAEGPPFInterfaceSuite, kAEGPPFInterfaceSuiteVersion1, "AEGP PF Interface Suite", 1},
        {kAEGPStreamSuite, kAEGPStreamSuiteVersion7, "AEGP Stream Suite", 7},
        {kAEGPDynamicStreamSuite, kAEGPDynamicStreamSuiteVersion3, "AEGP Dynamic Stream Suite", 3},
        {kAEGPEffectSuite, kAEGPEffectSuiteVersion3, "AEGP Effect Suite", 3},
        {kPFHandleSuite, kPFHandleSuiteVersion2, "PF Handle Suite", 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.name, c.stated_name);
        EXPECT_EQ(c.version, c.stated_version) << c.stated_name;
    }
}

}  // namespace
