// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// Commands sent through the effect's entry point, each with the records the
// host builds for it.
#include <vector>

#include "hostcore/host_state.h"

namespace hostcore {

namespace {
// The parameter array of a command: pointers into `defs`.
struct ParamArray {
    std::vector<PF_ParamDef*> pointers;
    explicit ParamArray(std::vector<PF_ParamDef>& defs) {
        for (PF_ParamDef& def : defs) {
            pointers.push_back(&def);
        }
    }
    PF_ParamDef** data() { return pointers.data(); }
};
}  // namespace

PF_Err Host::about() {
    ParamArray array(params);
    return send(PF_Cmd_ABOUT, array.data(), nullptr, nullptr);
}

PF_Err Host::global_setup() {
    ParamArray array(params);
    return send(PF_Cmd_GLOBAL_SETUP, array.data(), nullptr, nullptr);
}

PF_Err Host::params_setup() {
    ParamArray array(params);
    declared.clear();
    return send(PF_Cmd_PARAMS_SETUP, array.data(), nullptr, nullptr);
}

PF_Err Host::update_params_ui() {
    ParamArray array(params);
    return send(PF_Cmd_UPDATE_PARAMS_UI, array.data(), nullptr, nullptr);
}

PF_Err Host::smart_pre_render(const PF_RenderRequest& request, PF_PreRenderOutput& output) {
    PF_PreRenderInput input{};
    input.output_request = request;
    input.bitdepth = 8;
    PF_PreRenderCallbacks callbacks{};
    callbacks.checkout_layer = detail::checkout_layer;
    PF_PreRenderExtra extra{&input, &output, &callbacks};
    ParamArray array(params);
    return send(PF_Cmd_SMART_PRE_RENDER, array.data(), nullptr, &extra);
}

PF_Err Host::smart_pre_render_whole(const World& input) {
    const PF_Rect whole{0, 0, input.world.width, input.world.height};
    checkout_result = PF_CheckoutResult{};
    checkout_result.result_rect = whole;
    checkout_result.max_result_rect = whole;
    checkout_result.par = PF_RationalScale{1, 1};
    checkout_result.ref_width = input.world.width;
    checkout_result.ref_height = input.world.height;
    PF_RenderRequest request{};
    request.rect = whole;
    PF_PreRenderOutput output{};
    return smart_pre_render(request, output);
}

PF_Err Host::smart_render(World& input, World& output, int bitdepth) {
    PF_SmartRenderInput render_input{};
    render_input.output_request.rect = PF_Rect{0, 0, output.world.width, output.world.height};
    render_input.bitdepth = static_cast<short>(bitdepth);
    PF_SmartRenderCallbacks callbacks{};
    callbacks.checkout_layer_pixels = detail::checkout_layer_pixels;
    callbacks.checkin_layer_pixels = detail::checkin_layer_pixels;
    callbacks.checkout_output = detail::checkout_output;
    PF_SmartRenderExtra extra{&render_input, &callbacks};

    // The worlds are handed out during this command only.
    World* const saved_input = smart_input;
    World* const saved_output = smart_output;
    smart_input = &input;
    smart_output = &output;
    ParamArray array(params);
    const PF_Err err = send(PF_Cmd_SMART_RENDER, array.data(), nullptr, &extra);
    smart_input = saved_input;
    smart_output = saved_output;
    return err;
}

PF_Err Host::render(World& input, World& output) {
    std::vector<PF_ParamDef> defs = params;
    defs[0].param_type = PF_Param_LAYER;
    defs[0].u.ld = input.world;
    ParamArray array(defs);
    return send(PF_Cmd_RENDER, array.data(), &output.world, nullptr);
}

}  // namespace hostcore
