// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "fuzz/seed_scenarios.h"

#include <cfloat>
#include <cmath>
#include <limits>

#include "hostapi/fixed_point.h"
#include "hostapi/param_indices.h"
#include "testhost/test_host.h"

namespace fuzzing {

namespace {

Command command(CommandKind kind) {
    Command c;
    c.kind = static_cast<uint8_t>(kind);
    return c;
}

Command with_fault(Command c, hostcore::Call call, int nth, bool give_nothing, int code_index = 0) {
    c.has_fault = true;
    c.fault_call = static_cast<uint8_t>(call);
    c.fault_nth = static_cast<uint8_t>(nth);
    c.fault_null = give_nothing;
    c.fault_code = static_cast<uint8_t>(code_index);
    return c;
}

// Every command once, in the order a host sends them.
std::vector<Command> host_session() {
    Command pre = command(CommandKind::SMART_PRE_RENDER);
    pre.request = PF_Rect{2, 2, 10, 10};
    pre.checkout_result_rect = PF_Rect{0, 0, 24, 16};
    pre.checkout_max_rect = PF_Rect{-4, -4, 28, 20};
    return {command(CommandKind::GLOBAL_SETUP), command(CommandKind::PARAMS_SETUP),
            command(CommandKind::UPDATE_PARAMS_UI), pre, command(CommandKind::SMART_RENDER),
            command(CommandKind::DIRECT_RENDER)};
}

// A small frame of opaque shapes with every feature of the blur in range.
Scenario shapes(uint8_t depth, int width, int height) {
    Scenario s;
    s.depth = depth;
    s.input.width = width;
    s.input.height = height;
    s.input.fill = static_cast<uint8_t>(Fill::SHAPES);
    ParamValues& p = s.params;
    p[PARAM_CENTER].number = to_fixed(width * 0.45);
    p[PARAM_CENTER].y = to_fixed(height * 0.55);
    p[PARAM_OUTER_STRENGTH].number = 12;
    p[PARAM_INNER_STRENGTH].number = 7;
    p[PARAM_OUTER_EDGE_FADE].number = 4;
    p[PARAM_INNER_EDGE_FADE].number = 3;
    p[PARAM_ELLIPSE_RATIO].real = 1.5;
    p[PARAM_ELLIPSE_ANGLE].number = to_fixed(30);
    p[PARAM_SIZE_VARIATION].number = to_fixed(60);
    p[PARAM_NOISE_VARIATION].number = to_fixed(50);
    p[PARAM_BRIGHTNESS_GAIN].real = 1.2;
    p[PARAM_NOISE_THICKNESS].real = 3.0;
    p[PARAM_NOISE_SEED].number = 7;
    p[PARAM_NOISE_OFFSET].number = to_fixed(45);
    s.commands = host_session();
    return s;
}

void add_float_specials(WorldSpec& w) {
    for (uint8_t v = 0; v < 8; ++v) {
        w.edits.push_back(PixelEdit{static_cast<uint32_t>(v * 37 + 5), static_cast<uint8_t>(v % 4), v});
    }
}

}  // namespace

std::vector<NamedScenario> seed_scenarios() {
    std::vector<NamedScenario> seeds;

    for (uint8_t depth : {8, 16, 32}) {
        seeds.push_back({"zoom_shapes_" + std::to_string(depth), shapes(depth, 24, 16)});
    }

    {
        Scenario s = shapes(32, 20, 14);
        s.params[PARAM_BLUR_TYPE].number = BLUR_ROTATION;
        s.params[PARAM_NOISE_TYPE].number = NOISE_LAYER;
        s.params[PARAM_REPEAT_BORDER].number = 0;
        s.params[PARAM_OUTER_STRENGTH].number = 150;
        s.params[PARAM_INNER_STRENGTH].number = 90;
        s.noise_layer_present = true;
        s.noise_layer.fill = static_cast<uint8_t>(Fill::SHAPES);
        add_float_specials(s.input);
        seeds.push_back({"rotation_float_noise_layer", s});
    }
    {
        Scenario s = shapes(16, 18, 12);
        s.input.padding_channels = 3;
        s.output_padding_channels = 5;
        s.input.origin_x = -5;
        s.input.origin_y = 7;
        s.params[PARAM_CENTER].number = to_fixed(-30);
        s.params[PARAM_CENTER].y = to_fixed(40);
        s.params[PARAM_NOISE_TYPE].number = NOISE_BLOCK;
        s.noise_layer_present = true;
        s.noise_layer_size = 2;
        s.noise_layer.width = 9;
        s.noise_layer.height = 30;
        s.noise_layer.origin_x = 3;
        seeds.push_back({"padded_16_origin_center_outside", s});
    }
    {
        Scenario s = shapes(8, 0, 0);
        seeds.push_back({"empty_frame", s});
        s.input.width = 12;
        seeds.push_back({"zero_height_frame", s});
        s.input.width = 0;
        s.input.height = 9;
        seeds.push_back({"zero_width_frame", s});
        s = shapes(8, 1, 1);
        seeds.push_back({"one_pixel_frame", s});
    }
    {
        Scenario s = shapes(8, 16, 12);
        s.params[PARAM_CENTER].number = 0x7FFF0000;
        s.params[PARAM_CENTER].y = INT32_MIN;
        seeds.push_back({"center_at_the_fixed_extremes", s});
        s.params[PARAM_CENTER].number = to_fixed(20000);
        s.params[PARAM_CENTER].y = to_fixed(-15000);
        s.params[PARAM_ELLIPSE_RATIO].real = 5.0;
        seeds.push_back({"center_far_outside", s});
    }
    {
        Scenario s = shapes(8, 16, 12);
        ParamValues& p = s.params;
        p[PARAM_OUTER_STRENGTH].number = INT32_MAX;
        p[PARAM_INNER_STRENGTH].number = INT32_MIN;
        p[PARAM_OUTER_EDGE_FADE].number = -1;
        p[PARAM_INNER_EDGE_FADE].number = 1 << 24;
        p[PARAM_QUALITY].real = std::numeric_limits<double>::quiet_NaN();
        p[PARAM_ELLIPSE_RATIO].real = 0.5;
        p[PARAM_NOISE_THICKNESS].real = 0.0;
        p[PARAM_SIZE_VARIATION].number = INT32_MAX;
        p[PARAM_NOISE_VARIATION].number = INT32_MIN;
        p[PARAM_BRIGHTNESS_GAIN].real = std::numeric_limits<double>::infinity();
        seeds.push_back({"zoom_parameter_extremes", s});
        p[PARAM_BLUR_TYPE].number = BLUR_ROTATION;
        seeds.push_back({"rotation_parameter_extremes", s});
    }
    {
        Scenario s = shapes(32, 12, 10);
        for (double ratio : {std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::infinity(),
                             0.0, DBL_MAX}) {
            s.params[PARAM_ELLIPSE_RATIO].real = ratio;
            s.params[PARAM_BLUR_TYPE].number = s.params[PARAM_BLUR_TYPE].number == BLUR_ZOOM ? BLUR_ROTATION : BLUR_ZOOM;
            seeds.push_back({"ellipse_ratio_" + std::to_string(seeds.size()), s});
        }
    }
    {
        Scenario s = shapes(8, 14, 10);
        for (double quality : {1.0e30, 1.0e-30, -5.0, std::numeric_limits<double>::infinity(), 50.0, 1000.0}) {
            s.params[PARAM_QUALITY].real = quality;
            s.params[PARAM_BLUR_TYPE].number = s.params[PARAM_BLUR_TYPE].number == BLUR_ZOOM ? BLUR_ROTATION : BLUR_ZOOM;
            seeds.push_back({"quality_" + std::to_string(seeds.size()), s});
        }
    }
    {
        Scenario s = shapes(16, 16, 10);
        s.downsample_num = 0;
        s.downsample_den = 1;
        seeds.push_back({"downsample_zero", s});
        s.downsample_num = 1;
        s.downsample_den = 0;
        seeds.push_back({"downsample_by_zero", s});
        s.downsample_num = 3;
        s.downsample_den = 1;
        s.params[PARAM_NOISE_TYPE].number = NOISE_LAYER;
        s.noise_layer_present = true;
        seeds.push_back({"downsample_above_one_with_layer", s});
        s.downsample_num = 1;
        s.downsample_den = 2;
        s.layer_size_from_world = false;
        s.layer_width = 31;
        s.layer_height = 19;
        seeds.push_back({"half_resolution_with_layer", s});
    }
    {
        // Noise Layers of another depth than the frame's: too short rows
        // for the render's pixels, or the deep flag of another depth; the
        // effect must not read them.
        Scenario s = shapes(32, 16, 12);
        s.params[PARAM_NOISE_TYPE].number = NOISE_LAYER;
        s.params[PARAM_NOISE_VARIATION].number = to_fixed(100);
        s.noise_layer_present = true;
        s.noise_layer.fill = static_cast<uint8_t>(Fill::SHAPES);
        s.noise_layer_depth = 1;
        seeds.push_back({"noise_layer_8_on_float_frame", s});
        s.depth = 8;
        s.noise_layer_depth = 2;
        seeds.push_back({"noise_layer_16_on_8_bit_frame", s});
        s.depth = 16;
        s.noise_layer_depth = 3;
        seeds.push_back({"noise_layer_float_on_16_bit_frame", s});
    }
    {
        Scenario s = shapes(32, 16, 12);
        s.input.fill = static_cast<uint8_t>(Fill::TILE_BYTES);
        s.input.bytes = {0x00, 0x00, 0xC0, 0x7F, 0x00, 0x00, 0x80, 0x7F, 0xFF, 0xFF, 0x7F, 0x7F,
                         0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x80, 0xFF, 0x01, 0x00, 0x00, 0x00};
        s.params[PARAM_SIZE_VARIATION].number = to_fixed(100);
        s.params[PARAM_NOISE_TYPE].number = NOISE_LAYER;
        s.noise_layer_present = true;
        s.noise_layer.fill = static_cast<uint8_t>(Fill::TILE_BYTES);
        s.noise_layer.bytes = s.input.bytes;
        seeds.push_back({"float_nan_inf_pixels", s});
    }
    {
        Scenario s = shapes(8, 20, 12);
        s.commands.clear();
        using hostcore::Call;
        s.commands.push_back(with_fault(command(CommandKind::ABOUT), Call::ACQUIRE_SUITE, 1, true));
        s.commands.push_back(with_fault(command(CommandKind::GLOBAL_SETUP), Call::REGISTER_WITH_AEGP, 1, false, 2));
        s.commands.push_back(with_fault(command(CommandKind::PARAMS_SETUP), Call::ADD_PARAM, 5, false, 1));
        s.commands.push_back(with_fault(command(CommandKind::UPDATE_PARAMS_UI), Call::DISPOSE_STREAM, 2, false));
        s.commands.push_back(with_fault(command(CommandKind::SMART_RENDER), Call::NEW_HANDLE, 9, true));
        s.commands.push_back(with_fault(command(CommandKind::DIRECT_RENDER), Call::CHECKIN_PARAM, 4, false, 3));
        seeds.push_back({"host_failures_8", s});
        s.depth = 16;
        s.commands[3] = with_fault(command(CommandKind::UPDATE_PARAMS_UI), Call::GET_NEW_EFFECT_STREAM_BY_INDEX, 1, true);
        s.commands[4] = with_fault(command(CommandKind::SMART_RENDER), Call::DISPOSE_HANDLE, 3, false);
        s.commands[5] = with_fault(command(CommandKind::DIRECT_RENDER), Call::UNLOCK_HANDLE, 2, false);
        seeds.push_back({"host_failures_16", s});
    }
    {
        Scenario s = shapes(8, 10, 8);
        s.commands.erase(s.commands.begin());  // room for one more
        for (Command& c : s.commands) {
            c.drop_basic_suite = true;
        }
        Command odd = command(CommandKind::SMART_RENDER);
        odd.odd_bitdepth = true;
        odd.bitdepth_value = 24;
        odd.deep_flag = true;
        s.commands.push_back(odd);
        seeds.push_back({"no_basic_suite_and_odd_depth", s});
    }
    {
        Scenario s = shapes(8, 12, 12);
        s.commands = {command(CommandKind::OTHER_SELECTOR), command(CommandKind::ABOUT)};
        s.commands[0].selector = -1;
        s.params[PARAM_OUTER_STRENGTH].number = 0;
        s.params[PARAM_INNER_STRENGTH].number = 0;
        s.params[PARAM_OUTER_EDGE_FADE].number = 0;
        s.params[PARAM_INNER_EDGE_FADE].number = 0;
        s.commands.push_back(command(CommandKind::SMART_RENDER));
        seeds.push_back({"copy_only_and_other_selector", s});
    }
    {
        // Empty output rectangles and a checkout that reports nothing.
        Scenario s = shapes(8, 10, 8);
        Command pre = command(CommandKind::SMART_PRE_RENDER);
        pre.request = pre.result_rect = pre.max_result_rect = PF_Rect{-40, -40, -40, -40};
        s.commands = {with_fault(pre, hostcore::Call::CHECKOUT_LAYER, 1, true), pre,
                      with_fault(pre, hostcore::Call::CHECKOUT_LAYER, 1, false)};
        seeds.push_back({"pre_render_empty_rectangles", s});
    }
    return seeds;
}

}  // namespace fuzzing
