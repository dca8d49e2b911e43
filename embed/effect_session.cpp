// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "embed/effect_session.h"

#include <cmath>

#include "host/params.h"
#include "hostcore/host_state.h"

int FrameShape::width() const {
    return static_cast<int>((static_cast<int64_t>(layer_width) * downsample_num + downsample_den - 1) /
                            downsample_den);
}

int FrameShape::height() const {
    return static_cast<int>((static_cast<int64_t>(layer_height) * downsample_num + downsample_den - 1) /
                            downsample_den);
}

EffectSession::EffectSession(PF_EntryPointFunc entry) { host.entry = entry; }

PF_Err EffectSession::note(PF_Err err, const char* command) {
    if (err != PF_Err_NONE) {
        failed_command_ = command;
    }
    return err;
}

PF_Err EffectSession::start(const FrameShape& shape) {
    host.set_frame(shape.layer_width, shape.layer_height, shape.downsample_num, shape.downsample_den);
    if (started_) {
        return PF_Err_NONE;
    }
    PF_Err err = note(host.global_setup(), "global setup");
    if (err == PF_Err_NONE) {
        err = note(host.params_setup(), "parameter setup");
    }
    if (err == PF_Err_NONE) {
        params_ = make_param_table(host.declared);
        started_ = true;
    }
    return err;
}

PF_Err EffectSession::set_values(const FrameShape& shape, A_long time, const EffectValues& values) {
    const PF_Err err = start(shape);
    if (err != PF_Err_NONE) {
        return err;
    }
    host.in_data.current_time = time;
    host.set_frame(shape.layer_width, shape.layer_height, shape.downsample_num, shape.downsample_den);
    host.reset_params();
    // Points arrive at the frame's scale, as a host delivers them in a draft render.
    const double scale = static_cast<double>(shape.downsample_num) / static_cast<double>(shape.downsample_den);
    for (const DeclaredParam& p : params_.params) {
        const EffectValue& v = values.by_index.at(static_cast<size_t>(p.index));
        if (!v.given) {
            continue;
        }
        switch (p.def.param_type) {
            case PF_Param_POPUP: host.set_popup(p.index, static_cast<int>(v.x)); break;
            case PF_Param_CHECKBOX: host.set_checkbox(p.index, v.x != 0); break;
            case PF_Param_SLIDER: host.set_slider(p.index, static_cast<int>(std::lround(v.x))); break;
            case PF_Param_FIX_SLIDER: host.set_fixed_percent(p.index, v.x); break;
            case PF_Param_FLOAT_SLIDER: host.set_float(p.index, v.x); break;
            case PF_Param_ANGLE: host.set_angle(p.index, v.x); break;
            case PF_Param_POINT: host.set_point(p.index, v.x * scale, v.y * scale); break;
            default: break;
        }
    }
    host.set_layer(PARAM_NOISE_LAYER, values.noise_layer);
    return PF_Err_NONE;
}

PF_Err EffectSession::pre_render(const hostcore::World& input) {
    return note(host.smart_pre_render_whole(input), "smart pre-render");
}

PF_Err EffectSession::render_frame(hostcore::World& input, hostcore::World& output) {
    // A request that a memory cap refused is this render's, not an earlier one's.
    host.state->largest_refused_request = 0;
    return note(host.smart_render(input, output, output.depth), "smart render");
}

PF_Err EffectSession::render(const FrameShape& shape, A_long time, const EffectValues& values,
                             hostcore::World& input, hostcore::World& output) {
    PF_Err err = set_values(shape, time, values);
    if (err == PF_Err_NONE) {
        err = pre_render(input);
    }
    if (err == PF_Err_NONE) {
        err = render_frame(input, output);
    }
    return err;
}

PF_Err EffectSession::hidden_params(const FrameShape& shape, const EffectValues& values,
                                    std::map<int, bool>& hidden) {
    PF_Err err = set_values(shape, 0, values);
    if (err == PF_Err_NONE) {
        err = note(host.update_params_ui(), "parameter UI update");
    }
    hidden = host.stream_hidden;
    return err;
}

PF_Err EffectSession::about(std::string& text) {
    const PF_Err err = note(host.about(), "the About command");
    text = host.out_data.return_msg;
    for (char& c : text) {
        if (c == '\r') {
            c = '\n';
        }
    }
    return err;
}

std::string EffectSession::failure_text(PF_Err err) const {
    const std::string meaning = effect_error_meaning(err);
    return "the effect failed " + failed_command_ + " with error " + std::to_string(err) +
           (meaning.empty() ? "" : " (" + meaning + ")");
}

std::string effect_error_meaning(PF_Err err) {
    switch (err) {
        case PF_Err_OUT_OF_MEMORY: return "out of memory";
        case PF_Err_INTERNAL_STRUCT_DAMAGED: return "internal failure";
        default: return {};
    }
}
