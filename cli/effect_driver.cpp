// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "cli/effect_driver.h"

#include <chrono>

#include "cli/cli_error.h"

namespace {

void check(EffectSession& session, PF_Err err) {
    if (err != PF_Err_NONE) {
        throw CliError{session.failure_text(err)};
    }
}

}  // namespace

ParamTable start_effect(EffectSession& session, const FrameSize& frame) {
    check(session, session.start(frame.shape()));
    return session.params();
}

std::string about_text(EffectSession& session) {
    std::string text;
    check(session, session.about(text));
    return text;
}

EffectValues frame_values(const std::vector<ParamValue>& values, int frame, const FrameRange& animation,
                          const hostcore::World* noise_layer) {
    EffectValues v;
    for (const ParamValue& p : values) {
        switch (p.param_type) {
            case PF_Param_POPUP:
            case PF_Param_CHECKBOX: v.set(p.index, p.choice); break;
            case PF_Param_SLIDER:
            case PF_Param_FIX_SLIDER:
            case PF_Param_FLOAT_SLIDER:
            case PF_Param_ANGLE: v.set(p.index, value_at(p, 0, frame, animation)); break;
            case PF_Param_POINT:
                v.set(p.index, value_at(p, 0, frame, animation), value_at(p, 1, frame, animation));
                break;
            default: break;
        }
    }
    v.noise_layer = noise_layer;
    return v;
}

void set_frame_params(EffectSession& session, const std::vector<ParamValue>& values, int frame,
                      const FrameRange& animation, const FrameSize& size, const hostcore::World* noise_layer) {
    // Frame 1 at time 0, whichever frames the animation has.
    const A_long time = (frame - 1) * session.host.in_data.time_step;
    check(session, session.set_values(size.shape(), time, frame_values(values, frame, animation, noise_layer)));
}

void render_with_effect(EffectSession& session, hostcore::World& input, hostcore::World& output,
                        RenderStats& stats) {
    auto start = std::chrono::steady_clock::now();
    check(session, session.pre_render(input));
    add_time(stats, "smart pre-render", seconds_since(start));

    start = std::chrono::steady_clock::now();
    const PF_Err err = session.render_frame(input, output);
    add_time(stats, "smart render", seconds_since(start));
    check(session, err);
}
