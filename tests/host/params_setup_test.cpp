// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// The 26 parameter definitions as the host receives them.
#include <gtest/gtest.h>

#include <string>

#include "host/entry_point.h"
#include "hostapi/param_indices.h"
#include "testhost/test_host.h"

namespace {

using hostcore::Call;
using hostcore::FailMode;

struct Expected {
    A_long id;
    PF_ParamType type;
    const char* label;
};

// In the order the host sees them. Group ends keep the label of the
// parameter before them, since they reuse its record.
const Expected kExpected[] = {
    {1, PF_Param_POPUP, "Blur type"},
    {2, PF_Param_POINT, "Center"},
    {3, PF_Param_GROUP_START, "Outer Blur"},
    {4, PF_Param_SLIDER, "Strength"},
    {5, PF_Param_SLIDER, "Edge Fade"},
    {6, PF_Param_GROUP_END, "Edge Fade"},
    {7, PF_Param_GROUP_START, "Inner Blur"},
    {8, PF_Param_SLIDER, "Strength"},
    {9, PF_Param_SLIDER, "Edge Fade"},
    {10, PF_Param_GROUP_END, "Edge Fade"},
    {26, PF_Param_CHECKBOX, "Repeat Border"},
    {11, PF_Param_GROUP_START, "Ellipse"},
    {12, PF_Param_FLOAT_SLIDER, "Ratio"},
    {13, PF_Param_ANGLE, "Angle"},
    {14, PF_Param_GROUP_END, "Angle"},
    {15, PF_Param_FLOAT_SLIDER, "Quality"},
    {16, PF_Param_FLOAT_SLIDER, "Brightness Gain"},
    {17, PF_Param_FIX_SLIDER, "Size Variation"},
    {18, PF_Param_GROUP_START, "Noise Parameters"},
    {19, PF_Param_FIX_SLIDER, "Noise Variation"},
    {20, PF_Param_POPUP, "Noise Type"},
    {21, PF_Param_LAYER, "Noise Layer"},
    {22, PF_Param_SLIDER, "Seed"},
    {23, PF_Param_ANGLE, "Offset"},
    {24, PF_Param_FLOAT_SLIDER, "Thickness"},
    {25, PF_Param_GROUP_END, "Thickness"},
};

struct ParamsSetupTest : ::testing::Test {
    testhost::TestHost host;
    void SetUp() override { host.entry = entryPointFunc; }
    void TearDown() override { EXPECT_TRUE(host.clean()); }
    const PF_ParamDef& def(int index) { return host.declared.at(static_cast<size_t>(index - 1)); }
};

TEST_F(ParamsSetupTest, DeclaresAllParametersInOrder) {
    ASSERT_EQ(host.params_setup(), PF_Err_NONE);
    EXPECT_EQ(host.out_data.num_params, PARAM_COUNT);
    ASSERT_EQ(host.declared.size(), 26u);
    for (int i = 0; i < 26; ++i) {
        const PF_ParamDef& d = host.declared[static_cast<size_t>(i)];
        EXPECT_EQ(d.uu.id, kExpected[i].id) << i + 1;
        EXPECT_EQ(d.param_type, kExpected[i].type) << i + 1;
        EXPECT_EQ(std::string(d.name), kExpected[i].label) << i + 1;
        EXPECT_EQ(d.ui_flags, 0) << i + 1;
        EXPECT_EQ(d.flags, i + 1 == PARAM_REPEAT_BORDER ? PF_ParamFlag_USE_VALUE_FOR_OLD_PROJECTS : 0) << i + 1;
    }
    for (const auto& c : host.calls) {
        if (c.call == Call::ADD_PARAM) {
            EXPECT_EQ(c.arg, -1);  // appended
        }
        EXPECT_NE(c.call, Call::ACQUIRE_SUITE);               // no suite is used
    }
}

TEST_F(ParamsSetupTest, ValuesRangesAndDefaults) {
    ASSERT_EQ(host.params_setup(), PF_Err_NONE);
    const auto& blur = def(PARAM_BLUR_TYPE).u.pd;
    EXPECT_EQ(blur.value, 1);
    EXPECT_EQ(blur.dephault, 1);
    EXPECT_EQ(blur.num_choices, 2);
    EXPECT_STREQ(blur.u_namesptr, "Zoom | Rotation");

    const auto& center = def(PARAM_CENTER).u.td;
    EXPECT_EQ(center.x_value, 50 << 16);
    EXPECT_EQ(center.y_dephault, 50 << 16);
    EXPECT_EQ(center.restrict_bounds, 0);

    const auto& strength = def(PARAM_OUTER_STRENGTH).u.sd;
    EXPECT_EQ(strength.valid_max, 2000);
    EXPECT_EQ(strength.slider_max, 2000);
    EXPECT_EQ(strength.dephault, 0);
    EXPECT_EQ(def(PARAM_INNER_EDGE_FADE).u.sd.valid_max, 100);

    const auto& repeat = def(PARAM_REPEAT_BORDER).u.bd;
    EXPECT_EQ(repeat.value, 0);
    EXPECT_EQ(repeat.dephault, 1);
    EXPECT_STREQ(repeat.u_nameptr, "");

    const auto& gain = def(PARAM_BRIGHTNESS_GAIN).u.fs_d;
    EXPECT_EQ(gain.valid_max, 10.0f);  // accepts up to 10 although the slider ends at 2
    EXPECT_EQ(gain.slider_max, 2.0f);
    EXPECT_EQ(gain.value, 1.0);
    EXPECT_EQ(gain.precision, 2);
    EXPECT_EQ(gain.curve_tolerance, 0.05f);

    const auto& quality = def(PARAM_QUALITY).u.fs_d;
    EXPECT_EQ(quality.valid_min, 1.0f);
    EXPECT_EQ(quality.valid_max, 50.0f);
    EXPECT_EQ(quality.value, 5.0);

    const auto& size = def(PARAM_SIZE_VARIATION).u.fd;
    EXPECT_EQ(size.valid_max, 0x640000);
    EXPECT_EQ(size.precision, 1);
    EXPECT_EQ(size.display_flags, PF_ValueDisplayFlag_PERCENT);

    const auto& noise = def(PARAM_NOISE_TYPE).u.pd;
    EXPECT_EQ(noise.num_choices, 3);
    EXPECT_STREQ(noise.u_namesptr, "Smooth | Block | Layer");
    EXPECT_EQ(def(PARAM_NOISE_LAYER).u.ld.dephault, PF_LayerDefault_NONE);
    EXPECT_EQ(def(PARAM_NOISE_SEED).u.sd.valid_min, 1);
    EXPECT_EQ(def(PARAM_NOISE_SEED).u.sd.valid_max, 1000);
    EXPECT_EQ(def(PARAM_NOISE_THICKNESS).u.fs_d.value, 10.0);
    EXPECT_EQ(def(PARAM_ELLIPSE_RATIO).u.fs_d.valid_max, 5.0f);
}

TEST_F(ParamsSetupTest, FirstFailingAdditionEndsTheCommand) {
    host.out_data.num_params = 3;
    host.fail_nth(Call::ADD_PARAM, 5, FailMode::ERROR_CODE, 9);
    EXPECT_EQ(host.params_setup(), 9);
    EXPECT_EQ(host.declared.size(), 4u);
    EXPECT_EQ(host.call_count(Call::ADD_PARAM), 5);
    EXPECT_EQ(host.out_data.num_params, 3);
}

}  // namespace
