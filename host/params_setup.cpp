// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// Declares the effect's 26 parameters to the host, in index order.
#include <cstring>

#include "host/commands.h"
#include "host/params.h"
#include "hostapi/fixed_point.h"

namespace {

void fill_definition(PF_InData* in_data, const ParamDecl& decl, PF_ParamDef& def) {
    std::memset(&def, 0, sizeof(def));
    PF_STRCPY(in_data, def.name, StringTable(decl.label));
    def.param_type = decl.type;
    def.uu.id = decl.id;
    def.flags = decl.flags;
    switch (decl.type) {
        case PF_Param_POPUP:
            def.u.pd.value = static_cast<PF_ParamValue>(decl.dephault);
            def.u.pd.dephault = static_cast<A_short>(decl.dephault);
            def.u.pd.num_choices = decl.num_choices;
            def.u.pd.u_namesptr = StringTable(decl.choices);
            break;
        case PF_Param_POINT:
            def.u.td.x_value = def.u.td.x_dephault = to_fixed(decl.dephault);
            def.u.td.y_value = def.u.td.y_dephault = to_fixed(decl.dephault);
            def.u.td.restrict_bounds = 0;
            break;
        case PF_Param_SLIDER:
            def.u.sd.value = def.u.sd.dephault = static_cast<PF_ParamValue>(decl.dephault);
            def.u.sd.valid_min = static_cast<PF_ParamValue>(decl.valid_min);
            def.u.sd.valid_max = static_cast<PF_ParamValue>(decl.valid_max);
            def.u.sd.slider_min = static_cast<PF_ParamValue>(decl.slider_min);
            def.u.sd.slider_max = static_cast<PF_ParamValue>(decl.slider_max);
            break;
        case PF_Param_FIX_SLIDER:
            def.u.fd.value = def.u.fd.dephault = to_fixed(decl.dephault);
            def.u.fd.valid_min = to_fixed(decl.valid_min);
            def.u.fd.valid_max = to_fixed(decl.valid_max);
            def.u.fd.slider_min = to_fixed(decl.slider_min);
            def.u.fd.slider_max = to_fixed(decl.slider_max);
            def.u.fd.precision = 1;
            def.u.fd.display_flags = PF_ValueDisplayFlag_PERCENT;
            break;
        case PF_Param_FLOAT_SLIDER:
            def.u.fs_d.value = decl.dephault;
            def.u.fs_d.dephault = static_cast<PF_FpShort>(decl.dephault);
            def.u.fs_d.valid_min = static_cast<PF_FpShort>(decl.valid_min);
            def.u.fs_d.valid_max = static_cast<PF_FpShort>(decl.valid_max);
            def.u.fs_d.slider_min = static_cast<PF_FpShort>(decl.slider_min);
            def.u.fs_d.slider_max = static_cast<PF_FpShort>(decl.slider_max);
            def.u.fs_d.precision = 2;
            def.u.fs_d.display_flags = 0;
            def.u.fs_d.curve_tolerance = 0.05f;
            def.u.fs_d.use_exponent = 0;
            break;
        case PF_Param_ANGLE:
            def.u.ad.value = def.u.ad.dephault = to_fixed(decl.dephault);
            break;
        case PF_Param_CHECKBOX:
            // A new instance starts with the default (on); projects saved
            // before the parameter existed read the value (off).
            def.u.bd.value = 0;
            def.u.bd.dephault = static_cast<PF_Boolean>(decl.dephault);
            def.u.bd.u_nameptr = StringTable(decl.choices);
            break;
        case PF_Param_LAYER:
            def.u.ld.dephault = static_cast<A_long>(decl.dephault);
            break;
        default:  // group starts carry only their name and type
            break;
    }
}

}  // namespace

PF_Err params_setup(PF_InData* in_data, PF_OutData* out_data) {
    PF_ParamDef def;
    std::memset(&def, 0, sizeof(def));
    for (const ParamDecl& decl : kParamDecls) {
        if (decl.type == PF_Param_GROUP_END) {
            // A group end reuses the record of the parameter before it and
            // changes only its type and id.
            def.param_type = PF_Param_GROUP_END;
            def.uu.id = decl.id;
        } else {
            fill_definition(in_data, decl, def);
        }
        const PF_Err err = in_data->inter.add_param(in_data->effect_ref, -1, &def);
        if (err != PF_Err_NONE) {
            return err;
        }
    }
    out_data->num_params = PARAM_COUNT;
    return PF_Err_NONE;
}
