// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "embed/effect_session.h"
#include "host/entry_point.h"

namespace {

const ParamTable& declared() {
    static const ParamTable table = [] {
        EffectSession session(entryPointFunc);
        EXPECT_EQ(session.start(FrameShape{64, 48}), PF_Err_NONE);
        return session.params();
    }();
    return table;
}

const PF_ParamDef& def_of(int index) { return find_param(declared(), index)->def; }

// Every number parameter at its ends, just inside and just beyond them, as
// the host holds the value: fixed point rounds to 1/65536 first.
TEST(ParamLimits, ValuesAtAndBeyondTheEnds) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        int index;
        double value;
        bool within;
    } cases[] = {
        {PARAM_OUTER_STRENGTH, 0, true},          {PARAM_OUTER_STRENGTH, 2000, true},
        {PARAM_OUTER_STRENGTH, -1, false},        {PARAM_OUTER_STRENGTH, 2000.5, false},
        {PARAM_OUTER_EDGE_FADE, 100, true},       {PARAM_OUTER_EDGE_FADE, 101, false},
        {PARAM_NOISE_SEED, 1, true},              {PARAM_NOISE_SEED, 0, false},
        {PARAM_ELLIPSE_RATIO, 1, true},           {PARAM_ELLIPSE_RATIO, 5, true},
        {PARAM_ELLIPSE_RATIO, 0.999999, false},   {PARAM_ELLIPSE_RATIO, 5.000001, false},
        {PARAM_BRIGHTNESS_GAIN, 10, true},        {PARAM_BRIGHTNESS_GAIN, -0.0, true},
        {PARAM_SIZE_VARIATION, 100, true},        {PARAM_SIZE_VARIATION, 100.000001, true},  // 100 % in 16.16
        {PARAM_SIZE_VARIATION, 100.00001, false}, {PARAM_SIZE_VARIATION, -0.000001, true},
        {PARAM_SIZE_VARIATION, -0.00001, false},  {PARAM_ELLIPSE_ANGLE, -32768, true},
        {PARAM_ELLIPSE_ANGLE, 32767.99998, true}, {PARAM_ELLIPSE_ANGLE, 32768, false},
        {PARAM_NOISE_OFFSET, -32768.00001, false}, {PARAM_NOISE_OFFSET, 1e300, false},
        {PARAM_CENTER, -32768, true},             {PARAM_CENTER, 32768, false},
        {PARAM_QUALITY, nan, false},              {PARAM_QUALITY, inf, false},
        {PARAM_NOISE_OFFSET, -inf, false},        {PARAM_CENTER, nan, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(within_limits(def_of(c.index), c.value), c.within) << "parameter " << c.index << " at " << c.value;
    }
}

TEST(ParamLimits, LimitsAndTheirTextFollowTheDeclarations) {
    const struct {
        int index;
        double min, max;
        const char* text;
    } cases[] = {
        {PARAM_OUTER_STRENGTH, 0, 2000, "0 to 2000"},
        {PARAM_ELLIPSE_RATIO, 1, 5, "1 to 5"},
        {PARAM_SIZE_VARIATION, 0, 100, "0 to 100 %"},
        {PARAM_ELLIPSE_ANGLE, -32768, 2147483647.0 / 65536, "-32768 to 32767.99 deg"},
        {PARAM_CENTER, -32768, 2147483647.0 / 65536, "-32768 to 32767.99 pixels"},
    };
    for (const auto& c : cases) {
        ValueLimits limits;
        ASSERT_TRUE(value_limits(def_of(c.index), limits)) << c.index;
        EXPECT_EQ(limits.min, c.min) << c.index;
        EXPECT_EQ(limits.max, c.max) << c.index;
        EXPECT_EQ(limits_text(def_of(c.index)), c.text);
        EXPECT_TRUE(within_limits(def_of(c.index), limits.min));
        EXPECT_TRUE(within_limits(def_of(c.index), limits.max));
    }
    for (const int index : {PARAM_BLUR_TYPE, PARAM_REPEAT_BORDER, PARAM_NOISE_LAYER}) {
        ValueLimits limits;
        EXPECT_FALSE(value_limits(def_of(index), limits)) << index;
        EXPECT_FALSE(within_limits(def_of(index), 1)) << index;
    }
}

}  // namespace
