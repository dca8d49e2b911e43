// Declares the effect's 26 parameters to the host, in index order.
#include <cstring>

#include "host/commands.h"
#include "hostapi/param_indices.h"
#include "host/string_table.h"

namespace {

// One parameter as declared. Numbers are in the units of the parameter's
// type: whole numbers for sliders and popups, percent for fixed sliders,
// degrees for angles, percent of the layer for the point.
struct ParamSpec {
    int index;
    A_long id;  // what saved projects store; Repeat Border kept 26 when it moved to 11
    PF_ParamType type;
    StringId label;
    double valid_min, valid_max, slider_min, slider_max, dephault;
    StringId choices;
    A_short num_choices;
    PF_ParamFlags flags;
};

constexpr ParamSpec kParams[] = {
    {PARAM_BLUR_TYPE, 1, PF_Param_POPUP, STR_BLUR_TYPE, 0, 0, 0, 0, BLUR_ZOOM, STR_BLUR_TYPE_CHOICES, 2, 0},
    {PARAM_CENTER, 2, PF_Param_POINT, STR_CENTER, 0, 0, 0, 0, 50, STR_NONE, 0, 0},
    {PARAM_OUTER_GROUP, 3, PF_Param_GROUP_START, STR_OUTER_BLUR, 0, 0, 0, 0, 0, STR_NONE, 0, 0},
    {PARAM_OUTER_STRENGTH, 4, PF_Param_SLIDER, STR_STRENGTH, 0, 2000, 0, 2000, 0, STR_NONE, 0, 0},
    {PARAM_OUTER_EDGE_FADE, 5, PF_Param_SLIDER, STR_EDGE_FADE, 0, 100, 0, 100, 0, STR_NONE, 0, 0},
    {PARAM_OUTER_GROUP_END, 6, PF_Param_GROUP_END, STR_NONE, 0, 0, 0, 0, 0, STR_NONE, 0, 0},
    {PARAM_INNER_GROUP, 7, PF_Param_GROUP_START, STR_INNER_BLUR, 0, 0, 0, 0, 0, STR_NONE, 0, 0},
    {PARAM_INNER_STRENGTH, 8, PF_Param_SLIDER, STR_STRENGTH, 0, 2000, 0, 2000, 0, STR_NONE, 0, 0},
    {PARAM_INNER_EDGE_FADE, 9, PF_Param_SLIDER, STR_EDGE_FADE, 0, 100, 0, 100, 0, STR_NONE, 0, 0},
    {PARAM_INNER_GROUP_END, 10, PF_Param_GROUP_END, STR_NONE, 0, 0, 0, 0, 0, STR_NONE, 0, 0},
    {PARAM_REPEAT_BORDER, 26, PF_Param_CHECKBOX, STR_REPEAT_BORDER, 0, 0, 0, 0, 1, STR_REPEAT_BORDER_BOX, 0,
     PF_ParamFlag_USE_VALUE_FOR_OLD_PROJECTS},
    {PARAM_ELLIPSE_GROUP, 11, PF_Param_GROUP_START, STR_ELLIPSE, 0, 0, 0, 0, 0, STR_NONE, 0, 0},
    {PARAM_ELLIPSE_RATIO, 12, PF_Param_FLOAT_SLIDER, STR_RATIO, 1, 5, 1, 5, 1, STR_NONE, 0, 0},
    {PARAM_ELLIPSE_ANGLE, 13, PF_Param_ANGLE, STR_ANGLE, 0, 0, 0, 0, 0, STR_NONE, 0, 0},
    {PARAM_ELLIPSE_GROUP_END, 14, PF_Param_GROUP_END, STR_NONE, 0, 0, 0, 0, 0, STR_NONE, 0, 0},
    {PARAM_QUALITY, 15, PF_Param_FLOAT_SLIDER, STR_QUALITY, 1, 50, 1, 50, 5, STR_NONE, 0, 0},
    {PARAM_BRIGHTNESS_GAIN, 16, PF_Param_FLOAT_SLIDER, STR_BRIGHTNESS_GAIN, 0, 10, 0, 2, 1, STR_NONE, 0, 0},
    {PARAM_SIZE_VARIATION, 17, PF_Param_FIX_SLIDER, STR_SIZE_VARIATION, 0, 100, 0, 100, 0, STR_NONE, 0, 0},
    {PARAM_NOISE_GROUP, 18, PF_Param_GROUP_START, STR_NOISE_PARAMETERS, 0, 0, 0, 0, 0, STR_NONE, 0, 0},
    {PARAM_NOISE_VARIATION, 19, PF_Param_FIX_SLIDER, STR_NOISE_VARIATION, 0, 100, 0, 100, 0, STR_NONE, 0, 0},
    {PARAM_NOISE_TYPE, 20, PF_Param_POPUP, STR_NOISE_TYPE, 0, 0, 0, 0, NOISE_SMOOTH, STR_NOISE_TYPE_CHOICES, 3, 0},
    {PARAM_NOISE_LAYER, 21, PF_Param_LAYER, STR_NOISE_LAYER, 0, 0, 0, 0, PF_LayerDefault_NONE, STR_NONE, 0, 0},
    {PARAM_NOISE_SEED, 22, PF_Param_SLIDER, STR_SEED, 1, 1000, 1, 1000, 1, STR_NONE, 0, 0},
    {PARAM_NOISE_OFFSET, 23, PF_Param_ANGLE, STR_OFFSET, 0, 0, 0, 0, 0, STR_NONE, 0, 0},
    {PARAM_NOISE_THICKNESS, 24, PF_Param_FLOAT_SLIDER, STR_THICKNESS, 1, 100, 1, 100, 10, STR_NONE, 0, 0},
    {PARAM_NOISE_GROUP_END, 25, PF_Param_GROUP_END, STR_NONE, 0, 0, 0, 0, 0, STR_NONE, 0, 0},
};
static_assert(sizeof(kParams) / sizeof(kParams[0]) == PARAM_COUNT - 1);

constexpr PF_Fixed to_fixed(double value) { return static_cast<PF_Fixed>(value * 65536.0); }

void fill_definition(PF_InData* in_data, const ParamSpec& spec, PF_ParamDef& def) {
    std::memset(&def, 0, sizeof(def));
    PF_STRCPY(in_data, def.name, StringTable(spec.label));
    def.param_type = spec.type;
    def.uu.id = spec.id;
    def.flags = spec.flags;
    switch (spec.type) {
        case PF_Param_POPUP:
            def.u.pd.value = static_cast<PF_ParamValue>(spec.dephault);
            def.u.pd.dephault = static_cast<A_short>(spec.dephault);
            def.u.pd.num_choices = spec.num_choices;
            def.u.pd.u_namesptr = StringTable(spec.choices);
            break;
        case PF_Param_POINT:
            def.u.td.x_value = def.u.td.x_dephault = to_fixed(spec.dephault);
            def.u.td.y_value = def.u.td.y_dephault = to_fixed(spec.dephault);
            def.u.td.restrict_bounds = 0;
            break;
        case PF_Param_SLIDER:
            def.u.sd.value = def.u.sd.dephault = static_cast<PF_ParamValue>(spec.dephault);
            def.u.sd.valid_min = static_cast<PF_ParamValue>(spec.valid_min);
            def.u.sd.valid_max = static_cast<PF_ParamValue>(spec.valid_max);
            def.u.sd.slider_min = static_cast<PF_ParamValue>(spec.slider_min);
            def.u.sd.slider_max = static_cast<PF_ParamValue>(spec.slider_max);
            break;
        case PF_Param_FIX_SLIDER:
            def.u.fd.value = def.u.fd.dephault = to_fixed(spec.dephault);
            def.u.fd.valid_min = to_fixed(spec.valid_min);
            def.u.fd.valid_max = to_fixed(spec.valid_max);
            def.u.fd.slider_min = to_fixed(spec.slider_min);
            def.u.fd.slider_max = to_fixed(spec.slider_max);
            def.u.fd.precision = 1;
            def.u.fd.display_flags = PF_ValueDisplayFlag_PERCENT;
            break;
        case PF_Param_FLOAT_SLIDER:
            def.u.fs_d.value = spec.dephault;
            def.u.fs_d.dephault = static_cast<PF_FpShort>(spec.dephault);
            def.u.fs_d.valid_min = static_cast<PF_FpShort>(spec.valid_min);
            def.u.fs_d.valid_max = static_cast<PF_FpShort>(spec.valid_max);
            def.u.fs_d.slider_min = static_cast<PF_FpShort>(spec.slider_min);
            def.u.fs_d.slider_max = static_cast<PF_FpShort>(spec.slider_max);
            def.u.fs_d.precision = 2;
            def.u.fs_d.display_flags = 0;
            def.u.fs_d.curve_tolerance = 0.05f;
            def.u.fs_d.use_exponent = 0;
            break;
        case PF_Param_ANGLE:
            def.u.ad.value = def.u.ad.dephault = to_fixed(spec.dephault);
            break;
        case PF_Param_CHECKBOX:
            // A new instance starts with the default (on); projects saved
            // before the parameter existed read the value (off).
            def.u.bd.value = 0;
            def.u.bd.dephault = static_cast<PF_Boolean>(spec.dephault);
            def.u.bd.u_nameptr = StringTable(spec.choices);
            break;
        case PF_Param_LAYER:
            def.u.ld.dephault = static_cast<A_long>(spec.dephault);
            break;
        default:  // group starts carry only their name and type
            break;
    }
}

}  // namespace

PF_Err params_setup(PF_InData* in_data, PF_OutData* out_data) {
    PF_ParamDef def;
    std::memset(&def, 0, sizeof(def));
    for (const ParamSpec& spec : kParams) {
        if (spec.type == PF_Param_GROUP_END) {
            // A group end reuses the record of the parameter before it and
            // changes only its type and id.
            def.param_type = PF_Param_GROUP_END;
            def.uu.id = spec.id;
        } else {
            fill_definition(in_data, spec, def);
        }
        const PF_Err err = in_data->inter.add_param(in_data->effect_ref, -1, &def);
        if (err != PF_Err_NONE) {
            return err;
        }
    }
    out_data->num_params = PARAM_COUNT;
    return PF_Err_NONE;
}
