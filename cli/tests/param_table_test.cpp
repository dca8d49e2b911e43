// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include <gtest/gtest.h>

#include <sstream>

#include "cli/cli_error.h"
#include "cli/effect_driver.h"
#include "cli/param_table.h"
#include "cli/param_values.h"
#include "hostapi/param_indices.h"
#include "hostcore/host.h"

extern "C" PF_Err entryPointFunc(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data,
                                 PF_ParamDef* params[], PF_LayerDef* output, void* extra);

namespace {

struct EffectParams : ::testing::Test {
    EffectSession session{entryPointFunc};
    ParamTable table;
    void SetUp() override {
        table = start_effect(session, FrameSize{200, 100, 1});
    }
    std::string error_of(const std::vector<ParamSetting>& settings) {
        try {
            resolve_param_values(settings, table);
        } catch (const CliError& e) {
            return e.message;
        }
        return "";
    }
};

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

TEST_F(EffectParams, ListShowsAllTwentySixDefinitions) {
    ASSERT_EQ(table.params.size(), 26u);
    const std::vector<std::string> lines = lines_of(list_params_text(table));
    ASSERT_EQ(lines.size(), 27u);  // header + one line per parameter
    // index, identifier, option, label, type, range, default — as the effect declares them.
    const struct {
        int index;
        int id;
        std::vector<std::string> parts;
    } rows[] = {
        {1, 1, {"--blur-type", "Blur type", "popup", "Zoom|Rotation", "Zoom"}},
        {2, 2, {"--center", "Center", "point", "50 %, 50 % of the layer"}},
        {3, 3, {"Outer Blur", "group start"}},
        {4, 4, {"--outer-strength", "Strength", "slider", "0 to 2000", " 0"}},
        {5, 5, {"--outer-edge-fade", "Edge Fade", "slider", "0 to 100"}},
        {6, 6, {"(end of Outer Blur)", "group end"}},
        {8, 8, {"--inner-strength", "Strength", "0 to 2000"}},
        {11, 26, {"--repeat-border", "Repeat Border", "checkbox", "on|off", "on"}},
        {12, 11, {"Ellipse", "group start"}},
        {13, 12, {"--ellipse-ratio", "Ratio", "float slider", "1 to 5", " 1"}},
        {14, 13, {"--ellipse-angle", "Angle", "angle", " 0"}},
        {16, 15, {"--quality", "Quality", "float slider", "1 to 50", " 5"}},
        {17, 16, {"--brightness-gain", "Brightness Gain", "float slider", "0 to 10", " 1"}},
        {18, 17, {"--size-variation", "Size Variation", "fixed slider", "0 to 100 %", "0 %"}},
        {20, 19, {"--noise-variation", "Noise Variation", "fixed slider", "0 to 100 %"}},
        {21, 20, {"--noise-type", "Noise Type", "popup", "Smooth|Block|Layer", "Smooth"}},
        {22, 21, {"--noise-layer", "Noise Layer", "layer", "none"}},
        {23, 22, {"--seed", "Seed", "slider", "1 to 1000", " 1"}},
        {24, 23, {"--offset", "Offset", "angle"}},
        {25, 24, {"--thickness", "Thickness", "float slider", "1 to 100", " 10"}},
        {26, 25, {"(end of Noise Parameters)", "group end"}},
    };
    for (const auto& row : rows) {
        const std::string& line = lines[static_cast<size_t>(row.index)];
        std::istringstream fields(line);
        int index = 0, id = 0;
        fields >> index >> id;
        EXPECT_EQ(index, row.index) << line;
        EXPECT_EQ(id, row.id) << line;
        for (const std::string& part : row.parts) {
            EXPECT_NE(line.find(part), std::string::npos) << "'" << part << "' missing in: " << line;
        }
    }
}

TEST_F(EffectParams, ValuesConvertByDeclaredType) {
    const std::vector<ParamValue> v = resolve_param_values(
        {{"blur-type", PARAM_BLUR_TYPE, "Rotation"},
         {"repeat-border", PARAM_REPEAT_BORDER, "off"},
         {"outer-strength", PARAM_OUTER_STRENGTH, "10:2000"},
         {"brightness-gain", PARAM_BRIGHTNESS_GAIN, "10"},  // valid up to 10 beyond the slider's 2
         {"center", PARAM_CENTER, "-20.5,10:30,40"},
         {"noise-type", PARAM_NOISE_TYPE, "layer"},
         {"outer-strength", PARAM_OUTER_STRENGTH, "7"}},  // a later value wins
        table);
    ASSERT_EQ(v.size(), 6u);
    EXPECT_EQ(find_value(v, PARAM_BLUR_TYPE)->choice, BLUR_ROTATION);
    EXPECT_EQ(find_value(v, PARAM_REPEAT_BORDER)->choice, 0);
    EXPECT_EQ(find_value(v, PARAM_OUTER_STRENGTH)->start[0], 7);
    EXPECT_FALSE(find_value(v, PARAM_OUTER_STRENGTH)->animated);
    EXPECT_EQ(find_value(v, PARAM_BRIGHTNESS_GAIN)->start[0], 10);
    const ParamValue* c = find_value(v, PARAM_CENTER);
    EXPECT_TRUE(c->animated);
    EXPECT_EQ(c->start[0], -20.5);
    EXPECT_EQ(c->end[1], 40);
    EXPECT_EQ(find_value(v, PARAM_NOISE_TYPE)->choice, NOISE_LAYER);
    EXPECT_TRUE(any_animated(v));
}

TEST_F(EffectParams, OutOfRangeAndMalformedValuesNameTheParameterAndItsRange) {
    const struct {
        ParamSetting setting;
        const char* message;
    } cases[] = {
        {{"outer-strength", PARAM_OUTER_STRENGTH, "2001"},
         "--outer-strength: 2001 is out of range for Outer Blur Strength (valid 0 to 2000)"},
        {{"inner-edge-fade", PARAM_INNER_EDGE_FADE, "-1"},
         "--inner-edge-fade: -1 is out of range for Inner Blur Edge Fade (valid 0 to 100)"},
        {{"quality", PARAM_QUALITY, "0.5"}, "--quality: 0.5 is out of range for Quality (valid 1 to 50)"},
        {{"brightness-gain", PARAM_BRIGHTNESS_GAIN, "10.5"}, "Brightness Gain (valid 0 to 10)"},
        {{"size-variation", PARAM_SIZE_VARIATION, "100.01"}, "Size Variation (valid 0 to 100 %)"},
        {{"seed", PARAM_NOISE_SEED, "0:5"}, "--seed: 0 is out of range for Seed (valid 1 to 1000)"},
        {{"thickness", PARAM_NOISE_THICKNESS, "5:101"}, "Thickness (valid 1 to 100)"},
        {{"ellipse-ratio", PARAM_ELLIPSE_RATIO, "6"}, "Ratio (valid 1 to 5)"},
        {{"seed", PARAM_NOISE_SEED, "1.5"}, "--seed: '1.5' is not a whole number"},
        {{"quality", PARAM_QUALITY, "fast"}, "--quality: 'fast' is not a number"},
        {{"quality", PARAM_QUALITY, "nan"}, "is not a number"},
        {{"blur-type", PARAM_BLUR_TYPE, "spin"}, "--blur-type: 'spin' is not one of zoom|rotation"},
        {{"noise-type", PARAM_NOISE_TYPE, "2"}, "not one of smooth|block|layer"},
        {{"repeat-border", PARAM_REPEAT_BORDER, "maybe"}, "is not on or off"},
        {{"center", PARAM_CENTER, "10"}, "--center: '10' is not X,Y"},
        {{"center", PARAM_CENTER, "1,2:3"}, "is not X,Y"},
        {{"center", PARAM_CENTER, "40000,2"}, "out of range for Center"},
        {{"ellipse-angle", PARAM_ELLIPSE_ANGLE, "1e9"}, "out of range for Angle"},
        {{"outer-strength", PARAM_OUTER_STRENGTH, "1:2:3"}, "is not a number or START:END"},
    };
    for (const auto& c : cases) {
        const std::string message = error_of({c.setting});
        EXPECT_NE(message.find(c.message), std::string::npos)
            << c.setting.option << "=" << c.setting.text << " gave: " << message;
    }
}

TEST_F(EffectParams, KeyframesGiveTheirValuesAtAndBetweenKeysAndHoldOutside) {
    const std::vector<ParamValue> v = resolve_param_values(
        {{"outer-strength", PARAM_OUTER_STRENGTH, "1001=0,1048=120,1100=40"},
         {"center", PARAM_CENTER, "10=10,20;20=50,-60"}},
        table);
    const ParamValue& strength = *find_value(v, PARAM_OUTER_STRENGTH);
    const ParamValue& center = *find_value(v, PARAM_CENTER);
    EXPECT_TRUE(strength.animated && center.animated);
    const FrameRange range{1001, 1100};  // keys do not depend on the animation's frames
    const struct {
        int frame;
        double strength;
    } cases[] = {{900, 0}, {1001, 0}, {1024, 120.0 * 23 / 47}, {1048, 120}, {1074, 80}, {1099, 40 + 80.0 / 52},
                 {1100, 40}, {1200, 40}};
    for (const auto& c : cases) {
        EXPECT_NEAR(value_at(strength, 0, c.frame, range), c.strength, 1e-9) << c.frame;
    }
    EXPECT_EQ(value_at(center, 0, 15, range), 30);
    EXPECT_EQ(value_at(center, 1, 15, range), -20);
    EXPECT_EQ(value_at(center, 1, 20, range), -60);
    // Whole-number parameters are rounded when they reach the host.
    set_frame_params(session, v, 1024, range, FrameSize{200, 100, 1}, nullptr);
    EXPECT_EQ(session.host.params[PARAM_OUTER_STRENGTH].u.sd.value, 59);  // 58.72

    const struct {
        ParamSetting setting;
        const char* message;
    } errors[] = {
        {{"outer-strength", PARAM_OUTER_STRENGTH, "10=5,5=7"}, "keyframes go in increasing frame order, each frame once (5 after 10)"},
        {{"outer-strength", PARAM_OUTER_STRENGTH, "10=5,10=7"}, "(10 after 10)"},
        {{"outer-strength", PARAM_OUTER_STRENGTH, "10=5,20"}, "is not keyframes F=V,F=V"},
        {{"outer-strength", PARAM_OUTER_STRENGTH, "x=5"}, "'x' is not a frame number"},
        {{"outer-strength", PARAM_OUTER_STRENGTH, "1=5,2=2001"}, "2001 is out of range for Outer Blur Strength"},
        {{"center", PARAM_CENTER, "1=5;2=3,4"}, "is not keyframes F=X,Y;F=X,Y"},
        {{"center", PARAM_CENTER, "3=5,5;2=3,4"}, "(2 after 3)"},
    };
    for (const auto& c : errors) {
        const std::string message = error_of({c.setting});
        EXPECT_NE(message.find(c.message), std::string::npos)
            << c.setting.option << "=" << c.setting.text << " gave: " << message;
    }
}

TEST_F(EffectParams, FrameValuesReachTheHostInItsEncodings) {
    const std::vector<ParamValue> v = resolve_param_values(
        {{"outer-strength", PARAM_OUTER_STRENGTH, "10:20"},
         {"size-variation", PARAM_SIZE_VARIATION, "12.345"},
         {"ellipse-angle", PARAM_ELLIPSE_ANGLE, "-0.5"},
         {"quality", PARAM_QUALITY, "7.25"},
         {"center", PARAM_CENTER, "10,20:30,40"}},
        table);
    const FrameSize size{200, 100, 2};
    set_frame_params(session, v, 2, FrameRange{1, 3}, size, nullptr);
    EXPECT_EQ(session.host.params[PARAM_OUTER_STRENGTH].u.sd.value, 15);
    EXPECT_EQ(session.host.params[PARAM_SIZE_VARIATION].u.fd.value, 809042);  // 12.345 × 65536 rounded
    EXPECT_EQ(session.host.params[PARAM_ELLIPSE_ANGLE].u.ad.value, -32768);
    EXPECT_EQ(session.host.params[PARAM_QUALITY].u.fs_d.value, 7.25);
    // Points in layer pixels scaled by the downsample factor: (20, 30) / 2.
    EXPECT_EQ(session.host.params[PARAM_CENTER].u.td.x_value, 10 * 65536);
    EXPECT_EQ(session.host.params[PARAM_CENTER].u.td.y_value, 15 * 65536);
    // Untouched parameters keep the effect's defaults.
    EXPECT_EQ(session.host.params[PARAM_NOISE_SEED].u.sd.value, 1);
    EXPECT_EQ(session.host.params[PARAM_REPEAT_BORDER].u.bd.value, 1);
}

TEST_F(EffectParams, CenterDefaultsToTheLayerMiddleAtEveryResolution) {
    set_frame_params(session, {}, 1, FrameRange{1, 1}, FrameSize{200, 100, 1}, nullptr);
    EXPECT_EQ(session.host.params[PARAM_CENTER].u.td.x_value, 100 * 65536);
    EXPECT_EQ(session.host.params[PARAM_CENTER].u.td.y_value, 50 * 65536);
    set_frame_params(session, {}, 1, FrameRange{1, 1}, FrameSize{200, 100, 4}, nullptr);
    EXPECT_EQ(session.host.params[PARAM_CENTER].u.td.x_value, 25 * 65536);
    EXPECT_EQ(session.host.params[PARAM_CENTER].u.td.y_value, static_cast<int>(12.5 * 65536));
}

}  // namespace
