// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// Shows the Noise Layer only for the Layer noise type, and Seed, Offset and
// Thickness only for the generated noise types, through the hidden flag of
// each parameter's stream.
#include <cstring>

#include "host/commands.h"
#include "hostapi/param_indices.h"
#include "hostapi/suite_cache.h"

namespace {

PF_Err set_hidden(SuiteCache& suites, AEGP_EffectRefH effect, int index, bool hidden) {
    AEGP_StreamRefH stream = nullptr;
    PF_Err err = suites.stream().AEGP_GetNewEffectStreamByIndex(aegp_plugin_id, effect, index, &stream);
    if (err == PF_Err_NONE && stream == nullptr) {
        err = PF_Err_BAD_CALLBACK_PARAM;  // success reported, but no stream to change
    }
    if (err == PF_Err_NONE) {
        err = suites.dynamic_stream().AEGP_SetDynamicStreamFlag(stream, AEGP_DynStreamFlag_HIDDEN, false,
                                                                hidden);
    }
    if (stream != nullptr) {
        const PF_Err dispose_err = suites.stream().AEGP_DisposeStream(stream);
        if (err == PF_Err_NONE) {
            err = dispose_err;
        }
    }
    return err;
}

}  // namespace

PF_Err update_params_ui(PF_InData* in_data) {
    SuiteCache suites(in_data->pica_basicP);

    AEGP_LayerH layer = nullptr;
    if (suites.pf_interface().AEGP_GetEffectLayer(in_data->effect_ref, &layer) != PF_Err_NONE ||
        layer == nullptr) {
        return PF_Err_NONE;  // an instance on no layer has no streams to change
    }
    // Every suite is acquired before a reference is held: a suite the host
    // refuses then raises while there is nothing to dispose, instead of
    // leaving an effect or stream reference that could not be given back.
    suites.stream();
    suites.dynamic_stream();
    suites.effect();
    AEGP_EffectRefH effect = nullptr;
    PF_Err err = suites.pf_interface().AEGP_GetNewEffectForEffect(aegp_plugin_id, in_data->effect_ref, &effect);
    if (effect == nullptr) {
        return PF_Err_NONE;
    }

    PF_ParamDef noise_type;
    std::memset(&noise_type, 0, sizeof(noise_type));
    if (err == PF_Err_NONE) {
        err = in_data->inter.checkout_param(in_data->effect_ref, PARAM_NOISE_TYPE, in_data->current_time,
                                            in_data->time_step, in_data->time_scale, &noise_type);
    }
    const bool layer_type = noise_type.u.pd.value == NOISE_LAYER;
    const PF_Err checkin_err = in_data->inter.checkin_param(in_data->effect_ref, &noise_type);
    if (err == PF_Err_NONE) {
        err = checkin_err;
    }
    if (err != PF_Err_NONE) {
        suites.effect().AEGP_DisposeEffect(effect);
        return err;
    }

    const struct {
        int index;
        bool hidden;
    } changes[] = {
        {PARAM_NOISE_LAYER, !layer_type},
        {PARAM_NOISE_SEED, layer_type},
        {PARAM_NOISE_OFFSET, layer_type},
        {PARAM_NOISE_THICKNESS, layer_type},
    };
    for (const auto& change : changes) {
        err = set_hidden(suites, effect, change.index, change.hidden);
        if (err != PF_Err_NONE) {
            suites.effect().AEGP_DisposeEffect(effect);
            return err;
        }
    }
    return suites.effect().AEGP_DisposeEffect(effect);
}
