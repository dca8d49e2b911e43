// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// The GEGL operation's properties as derived from the effect's declarations,
// the effect values they give for a frame, and the frames the operation
// refuses: without GEGL, on the records the module turns into GParamSpecs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>

#include "embed/effect_session.h"
#include "gegl/gegl_props.h"
#include "host/entry_point.h"
#include "host/params.h"
#include "hostapi/fixed_point.h"

namespace {

std::vector<GeglProp> derived() {
    EffectSession session(entryPointFunc);
    EXPECT_EQ(session.start(FrameShape{64, 64}), PF_Err_NONE);
    return derive_gegl_props(session);
}

const GeglProp* find(const std::vector<GeglProp>& props, const std::string& name) {
    for (const GeglProp& p : props) {
        if (p.name == name) {
            return &p;
        }
    }
    return nullptr;
}

std::string key(const GeglProp& p, const std::string& k) {
    for (const auto& [name, value] : p.keys) {
        if (name == k) {
            return value;
        }
    }
    return {};
}

const double kFixedMax = from_fixed(std::numeric_limits<PF_Fixed>::max());

// Every named parameter but the layer is a property, in declaration order,
// under its short name with dashes, with the declared range, slider range and
// default (the Center as its middle flag and two coordinates).
TEST(GeglProps, EveryDeclaredParameterIsAPropertyWithItsRangesAndDefault) {
    const std::vector<GeglProp> props = derived();
    size_t at = 0;
    for (const ParamDecl& d : kParamDecls) {
        if (d.name == nullptr || d.type == PF_Param_LAYER) {
            continue;
        }
        SCOPED_TRACE(d.name);
        std::string name = d.name;
        std::replace(name.begin(), name.end(), '_', '-');
        ASSERT_LT(at, props.size());
        const GeglProp& p = props[at++];
        EXPECT_EQ(p.param_index, d.index);
        if (d.type == PF_Param_POINT) {
            EXPECT_EQ(p.name, name + "-middle");
            EXPECT_EQ(p.kind, GeglPropKind::CENTER_MIDDLE);
            EXPECT_EQ(p.dephault, 1);
            for (const char* axis : {"x", "y"}) {
                const GeglProp& c = props[at++];
                EXPECT_EQ(c.name, name + "-" + axis);
                EXPECT_EQ(c.min, -32768.0);
                EXPECT_EQ(c.max, kFixedMax);
                EXPECT_EQ(key(c, "unit"), "pixel-coordinate");
                EXPECT_EQ(key(c, "axis"), axis);
                EXPECT_EQ(key(c, "sensitive"), "! " + name + "-middle");
            }
            continue;
        }
        EXPECT_EQ(p.name, name);
        EXPECT_EQ(p.dephault, d.dephault);
        switch (d.type) {
            case PF_Param_SLIDER:
            case PF_Param_FIX_SLIDER:
            case PF_Param_FLOAT_SLIDER:
                EXPECT_EQ(p.kind, d.type == PF_Param_SLIDER ? GeglPropKind::INT : GeglPropKind::DOUBLE);
                EXPECT_EQ(p.min, d.valid_min);
                EXPECT_EQ(p.max, d.valid_max);
                EXPECT_EQ(p.ui_min, d.slider_min);
                EXPECT_EQ(p.ui_max, d.slider_max);
                break;
            case PF_Param_ANGLE:
                // Any angle the host's fixed point holds; a turn on the slider.
                EXPECT_EQ(p.kind, GeglPropKind::DOUBLE);
                EXPECT_EQ(p.min, -32768.0);
                EXPECT_EQ(p.max, kFixedMax);
                EXPECT_EQ(p.ui_min, 0);
                EXPECT_EQ(p.ui_max, 360);
                EXPECT_EQ(key(p, "unit"), "degree");
                break;
            case PF_Param_CHECKBOX: EXPECT_EQ(p.kind, GeglPropKind::BOOLEAN); break;
            case PF_Param_POPUP:
                EXPECT_EQ(p.kind, GeglPropKind::ENUM);
                EXPECT_EQ(p.choice_nicks.size(), static_cast<size_t>(d.num_choices));
                EXPECT_EQ(p.min, 1);
                EXPECT_EQ(p.max, d.num_choices);
                break;
            default: ADD_FAILURE() << "unexpected type " << d.type;
        }
    }
    EXPECT_EQ(at, props.size());
    EXPECT_EQ(find(props, "blur-type")->choice_nicks, (std::vector<std::string>{"zoom", "rotation"}));
    EXPECT_EQ(find(props, "noise-type")->choice_nicks, (std::vector<std::string>{"smooth", "block", "layer"}));
    EXPECT_EQ(find(props, "outer-strength")->label, "Outer Blur Strength");
    EXPECT_EQ(find(props, "ellipse-ratio")->label, "Ellipse Ratio");
    EXPECT_EQ(find(props, "seed")->label, "Noise Seed");
    EXPECT_EQ(find(props, "noise-type")->label, "Noise Type");
    EXPECT_EQ(find(props, "quality")->label, "Quality");
}

// What the effect hides for a noise type shows in GIMP only for the others.
TEST(GeglProps, ParametersTheEffectHidesByNoiseTypeCarryAVisibleKey) {
    const std::vector<GeglProp> props = derived();
    for (const GeglProp& p : props) {
        const bool generated_noise = p.name == "seed" || p.name == "offset" || p.name == "thickness";
        EXPECT_EQ(key(p, "visible"), generated_noise ? "noise-type {smooth, block}" : "") << p.name;
    }
}

TEST(GeglProps, ValuesForAFrame) {
    const std::vector<GeglProp> props = derived();
    std::vector<double> values = gegl_default_values(props);
    const GeglFrame frame{100, -20, 64, 48};
    const auto at = [&](const char* name) -> double& {
        return values[static_cast<size_t>(find(props, name) - props.data())];
    };

    // Defaults: every parameter given at its default, the Center left to the
    // effect (the middle of the frame).
    EffectValues v = gegl_effect_values(props, values, frame);
    EXPECT_FALSE(v.by_index[PARAM_CENTER].given);
    EXPECT_FALSE(v.by_index[PARAM_NOISE_LAYER].given);
    EXPECT_EQ(v.by_index[PARAM_QUALITY].x, 5);
    EXPECT_EQ(v.by_index[PARAM_REPEAT_BORDER].x, 1);
    EXPECT_EQ(v.by_index[PARAM_BLUR_TYPE].x, BLUR_ZOOM);

    // The Center in GEGL's coordinates lands in the frame's pixels.
    at("center-middle") = 0;
    at("center-x") = 110.5;
    at("center-y") = -30;
    at("blur-type") = BLUR_ROTATION;
    at("outer-strength") = 1999;
    at("ellipse-angle") = -725.25;
    v = gegl_effect_values(props, values, frame);
    ASSERT_TRUE(v.by_index[PARAM_CENTER].given);
    EXPECT_EQ(v.by_index[PARAM_CENTER].x, 10.5);
    EXPECT_EQ(v.by_index[PARAM_CENTER].y, -10);
    EXPECT_EQ(v.by_index[PARAM_BLUR_TYPE].x, BLUR_ROTATION);
    EXPECT_EQ(v.by_index[PARAM_OUTER_STRENGTH].x, 1999);
    EXPECT_EQ(v.by_index[PARAM_ELLIPSE_ANGLE].x, -725.25);

    // Whatever arrives is held to the valid range, NaN to the default, and a
    // point to what fixed point holds after the frame's offset.
    at("outer-strength") = 1e9;
    at("inner-strength") = -5;
    at("quality") = std::nan("");
    at("brightness-gain") = std::numeric_limits<double>::infinity();
    at("center-x") = -32768;
    at("center-y") = kFixedMax;
    at("noise-type") = 7;
    v = gegl_effect_values(props, values, GeglFrame{1000, -1000, 8, 8});
    EXPECT_EQ(v.by_index[PARAM_OUTER_STRENGTH].x, 2000);
    EXPECT_EQ(v.by_index[PARAM_INNER_STRENGTH].x, 0);
    EXPECT_EQ(v.by_index[PARAM_QUALITY].x, 5);
    EXPECT_EQ(v.by_index[PARAM_BRIGHTNESS_GAIN].x, 10);
    EXPECT_EQ(v.by_index[PARAM_CENTER].x, -32768);
    EXPECT_EQ(v.by_index[PARAM_CENTER].y, kFixedMax);
    EXPECT_EQ(v.by_index[PARAM_NOISE_TYPE].x, NOISE_LAYER);
}

TEST(GeglProps, FramesRefusedBeforeAnyMemoryIsTaken) {
    const uint64_t gib = uint64_t{1} << 30;
    EXPECT_EQ(gegl_frame_refusal(7680, 4320, true, 8 * gib), "");
    EXPECT_EQ(gegl_frame_world_bytes(7680, 4320, false), uint64_t{7680} * 4320 * 32);
    EXPECT_EQ(gegl_frame_world_bytes(7680, 4320, true), uint64_t{7680} * 4320 * 48);
    EXPECT_EQ(gegl_frame_refusal(7680, 4320, false, gib / 2),
              "a 7680 x 4320 frame needs 1013 MB for its pixels, beyond the memory cap of 512 MB");
    EXPECT_NE(gegl_frame_refusal(200'000'000, 1, false, std::numeric_limits<uint64_t>::max()).find("too wide"),
              std::string::npos);
    EXPECT_NE(gegl_frame_refusal(0, 5, false, gib).find("no pixels"), std::string::npos);
    EXPECT_EQ(gegl_frame_world_bytes(std::numeric_limits<int>::max(), std::numeric_limits<int>::max(), true),
              std::numeric_limits<uint64_t>::max());
}

}  // namespace
