// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "render/fetch_params.h"

#include <cstring>

#include "hostapi/fixed_point.h"
#include "hostapi/param_indices.h"

namespace {

// Whole percent as a fraction, in single precision.
float percent_fraction(PF_Fixed percent) {
    return static_cast<float>(fixed_whole(percent)) * 0.01f;
}

// One parameter: clear the record, check it out unless an error is held,
// convert it (also a cleared record, whose values are then never used), and
// check it in whatever happened before.
template <typename Convert>
void read_param(PF_InData* in_data, PF_ParamIndex index, PF_Err& err, Convert convert) {
    PF_ParamDef param;
    std::memset(&param, 0, sizeof(param));  // every byte, also those of the larger union members
    if (err == PF_Err_NONE) {
        err = in_data->inter.checkout_param(in_data->effect_ref, index, in_data->current_time,
                                            in_data->time_step, in_data->time_scale, &param);
    }
    convert(param.u);
    const PF_Err checkin_err = in_data->inter.checkin_param(in_data->effect_ref, &param);
    if (err == PF_Err_NONE) {
        err = checkin_err;
    }
}

}  // namespace

PF_Err fetch_render_params(PF_InData* in_data, PF_EffectWorld* output, RenderContext& ctx) {
    PF_Err err = PF_Err_NONE;
    using Value = const PF_ParamDefUnion&;

    read_param(in_data, PARAM_BLUR_TYPE, err, [&](Value u) { ctx.blur_type = u.pd.value; });
    read_param(in_data, PARAM_CENTER, err, [&](Value u) {
        ctx.center_x = static_cast<float>(from_fixed(u.td.x_value));
        ctx.center_y = static_cast<float>(from_fixed(u.td.y_value));
    });
    read_param(in_data, PARAM_OUTER_STRENGTH, err, [&](Value u) { ctx.outer_strength = u.sd.value; });
    read_param(in_data, PARAM_OUTER_EDGE_FADE, err, [&](Value u) { ctx.outer_edge_fade = u.sd.value; });
    read_param(in_data, PARAM_INNER_STRENGTH, err, [&](Value u) { ctx.inner_strength = u.sd.value; });
    read_param(in_data, PARAM_INNER_EDGE_FADE, err, [&](Value u) { ctx.inner_edge_fade = u.sd.value; });
    read_param(in_data, PARAM_REPEAT_BORDER, err,
               [&](Value u) { ctx.repeat_border = (u.bd.value & 0xFF) != 0; });
    read_param(in_data, PARAM_ELLIPSE_RATIO, err,
               [&](Value u) { ctx.ellipse_ratio = static_cast<float>(u.fs_d.value); });
    read_param(in_data, PARAM_ELLIPSE_ANGLE, err, [&](Value u) {
        // Whole degrees: 1/180 in single precision, then the decimal π in double.
        const float half_turns = static_cast<float>(fixed_whole(u.ad.value)) * 0.0055555557f;
        ctx.ellipse_angle = static_cast<float>(static_cast<double>(half_turns) * 3.14159265);
    });
    read_param(in_data, PARAM_QUALITY, err, [&](Value u) {
        const float quality = static_cast<float>(u.fs_d.value);
        ctx.quality_step = quality > 0.0f ? 1.0f / quality : 0.2f;
    });
    // Size Variation is read before Brightness Gain.
    read_param(in_data, PARAM_SIZE_VARIATION, err, [&](Value u) {
        ctx.size_variation = percent_fraction(u.fd.value);
        ctx.size_variation_on = static_cast<double>(ctx.size_variation) > 0.0001;
    });
    read_param(in_data, PARAM_BRIGHTNESS_GAIN, err,
               [&](Value u) { ctx.brightness_gain = static_cast<float>(u.fs_d.value); });
    read_param(in_data, PARAM_NOISE_VARIATION, err,
               [&](Value u) { ctx.noise_variation = percent_fraction(u.fd.value); });
    read_param(in_data, PARAM_NOISE_TYPE, err, [&](Value u) { ctx.noise_type = u.pd.value; });
    read_param(in_data, PARAM_NOISE_SEED, err, [&](Value u) { ctx.noise_seed = u.sd.value; });
    read_param(in_data, PARAM_NOISE_OFFSET, err, [&](Value u) {
        ctx.noise_offset = static_cast<float>(fixed_whole(u.ad.value)) * 0.027777778f;
    });
    read_param(in_data, PARAM_NOISE_THICKNESS, err,
               [&](Value u) { ctx.noise_thickness = static_cast<float>(u.fs_d.value); });

    ctx.in_data = in_data;
    ctx.output = output;
    return err;
}
