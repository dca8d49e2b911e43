// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// Pre-render asks the host for at least the whole input layer; the render
// commands fetch the frame's parameters and hand both worlds to the render core.
#include "host/commands.h"
#include "host/kernel_limit_export.h"
#include "hostapi/param_indices.h"
#include "hostapi/suite_cache.h"
#include "render/fetch_params.h"
#include "render/render_frame.h"

namespace {

bool is_empty(const PF_LRect& r) { return r.left >= r.right || r.top >= r.bottom; }

// Grows `dst` to hold `src`; an empty destination takes the source as it is.
void unite_rect(const PF_LRect& src, PF_LRect& dst) {
    if (is_empty(dst)) {
        dst = src;
    } else if (!is_empty(src)) {
        if (src.left < dst.left) dst.left = src.left;
        if (src.top < dst.top) dst.top = src.top;
        if (src.right > dst.right) dst.right = src.right;
        if (src.bottom > dst.bottom) dst.bottom = src.bottom;
    }
}

template <typename Pixel>
PF_Err fetch_and_render(PF_InData* in_data, PF_EffectWorld* input, PF_EffectWorld* output) {
    if (input == nullptr || output == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;  // the host reported success but gave no world
    }
    RenderContext ctx;
    PF_Err err = fetch_render_params(in_data, output, ctx);
    ctx.kernel_limit = render_kernel_limit();
    if (err == PF_Err_NONE) {
        err = render_frame<Pixel>(in_data, input, output, ctx);
    }
    return err;
}

}  // namespace

PF_Err smart_pre_render(PF_InData* in_data, PF_PreRenderExtra* extra) {
    SuiteCache suites(in_data->pica_basicP);

    PF_RenderRequest request = extra->input->output_request;
    const PF_LRect layer_rect{0, 0, in_data->width, in_data->height};
    unite_rect(layer_rect, request.rect);

    // Cleared so that a failed checkout unites nothing into the output.
    PF_CheckoutResult result{};
    const PF_Err err = extra->cb->checkout_layer(in_data->effect_ref, PARAM_INPUT, 0, &request,
                                                 in_data->current_time, in_data->time_step,
                                                 in_data->time_scale, &result);
    extra->output->flags = PF_RenderOutputFlag_RETURNS_EXTRA_PIXELS;
    unite_rect(result.result_rect, extra->output->result_rect);
    unite_rect(result.max_result_rect, extra->output->max_result_rect);
    return err;
}

PF_Err smart_render(PF_InData* in_data, PF_SmartRenderExtra* extra) {
    const short bitdepth = extra->input->bitdepth;
    PF_EffectWorld* input = nullptr;
    PF_EffectWorld* output = nullptr;
    PF_Err err = extra->cb->checkout_layer_pixels(in_data->effect_ref, 0, &input);
    if (err == PF_Err_NONE) {
        err = extra->cb->checkout_output(in_data->effect_ref, &output);
    }
    SuiteCache suites(in_data->pica_basicP);
    if (err != PF_Err_NONE) {
        return err;
    }
    switch (bitdepth) {
        case 8: return fetch_and_render<PF_Pixel8>(in_data, input, output);
        case 16: return fetch_and_render<PF_Pixel16>(in_data, input, output);
        case 32: return fetch_and_render<PF_PixelFloat>(in_data, input, output);
        default: return err;  // other depths are not rendered
    }
}

PF_Err direct_render(PF_InData* in_data, PF_ParamDef* params[], PF_LayerDef* output) {
    SuiteCache suites(in_data->pica_basicP);
    PF_EffectWorld* input = &params[PARAM_INPUT]->u.ld;
    if ((output->world_flags & PF_WorldFlag_DEEP) != 0) {
        return fetch_and_render<PF_Pixel16>(in_data, input, output);
    }
    return fetch_and_render<PF_Pixel8>(in_data, input, output);
}
