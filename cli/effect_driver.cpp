// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "cli/effect_driver.h"

#include <cmath>

#include "cli/animation.h"
#include "cli/cli_error.h"
#include "hostapi/param_indices.h"

namespace {

void check(PF_Err err, const std::string& command) {
    if (err != PF_Err_NONE) {
        std::string meaning;
        switch (err) {
            case PF_Err_OUT_OF_MEMORY: meaning = " (out of memory)"; break;
            case PF_Err_INTERNAL_STRUCT_DAMAGED: meaning = " (internal failure)"; break;
            default: break;
        }
        throw CliError{"the effect failed " + command + " with error " + std::to_string(err) +
                       meaning};
    }
}


}  // namespace

ParamTable start_effect(hostcore::Host& host, const FrameSize& frame) {
    host.set_frame(frame.layer_width, frame.layer_height, 1,
                   static_cast<A_u_long>(frame.downsample));
    check(host.global_setup(), "global setup");
    check(host.params_setup(), "parameter setup");
    return make_param_table(host.declared);
}

std::string about_text(hostcore::Host& host) {
    check(host.about(), "the About command");
    std::string text = host.out_data.return_msg;
    for (char& c : text) {
        if (c == '\r') {
            c = '\n';
        }
    }
    return text;
}

void set_frame_params(hostcore::Host& host, const std::vector<ParamValue>& values, int frame,
                      const FrameRange& animation, const FrameSize& size, const hostcore::World* noise_layer) {
    // Frame 1 at time 0, whichever frames the animation has.
    host.in_data.current_time = (frame - 1) * host.in_data.time_step;
    host.set_frame(size.layer_width, size.layer_height, 1, static_cast<A_u_long>(size.downsample));
    host.reset_params();
    const double scale = 1.0 / size.downsample;
    for (const ParamValue& v : values) {
        switch (v.param_type) {
            case PF_Param_POPUP: host.set_popup(v.index, v.choice); break;
            case PF_Param_CHECKBOX: host.set_checkbox(v.index, v.choice != 0); break;
            case PF_Param_SLIDER:
                host.set_slider(v.index, static_cast<int>(std::lround(value_at(v, 0, frame, animation))));
                break;
            case PF_Param_FIX_SLIDER: host.set_fixed_percent(v.index, value_at(v, 0, frame, animation)); break;
            case PF_Param_FLOAT_SLIDER: host.set_float(v.index, value_at(v, 0, frame, animation)); break;
            case PF_Param_ANGLE: host.set_angle(v.index, value_at(v, 0, frame, animation)); break;
            case PF_Param_POINT:
                host.set_point(v.index, value_at(v, 0, frame, animation) * scale,
                               value_at(v, 1, frame, animation) * scale);
                break;
            default: break;
        }
    }
    host.set_layer(PARAM_NOISE_LAYER, noise_layer);
}

void render_with_effect(hostcore::Host& host, hostcore::World& input, hostcore::World& output,
                        RenderStats& stats) {
    auto start = std::chrono::steady_clock::now();
    check(host.smart_pre_render_whole(input), "smart pre-render");
    add_time(stats, "smart pre-render", seconds_since(start));

    start = std::chrono::steady_clock::now();
    const PF_Err err = host.smart_render(input, output, output.depth);
    add_time(stats, "smart render", seconds_since(start));
    check(err, "smart render");
}
