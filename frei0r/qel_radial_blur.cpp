// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// The effect as a frei0r filter for Linux video tools (FFmpeg's frei0r
// filter, MLT and the editors on it). Each instance is an effect session of
// its own that drives the effect through its entry point exactly as
// qel-render does at 8 bits: global and parameter setup once, then for
// every frame the parameter values, a smart pre-render and a smart render of
// the whole frame. Frames are straight RGBA, 8 bits a channel. Instances are
// independent: a host may update several at once on different threads.
// frei0r.h declares its functions without C linkage of its own.
extern "C" {
#include <frei0r.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "embed/effect_session.h"
#include "embed/memory_cap.h"
#include "embed/pixels.h"
#include "frei0r/frei0r_params.h"
#include "host/effect_info.h"
#include "host/entry_point.h"
#include "hostapi/param_indices.h"

#define QEL_F0R_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// One parameter's value as the host set it.
struct Value {
    double fraction = 0;  // doubles and booleans
    double x = 0, y = 0;  // the position
    int choice = 1;       // strings: the popup value
};

struct Instance {
    unsigned width = 0;
    unsigned height = 0;
    EffectSession session{entryPointFunc};
    std::vector<Value> values;
    bool reported = false;  // a failed render is reported once
};

Value default_value(const Frei0rParam& p) {
    Value v;
    v.fraction = default_fraction(p);
    v.x = v.y = default_fraction(p);
    v.choice = static_cast<int>(p.decl->dephault);
    return v;
}

// The parameter `index` of an instance, or null (with `slot`) for a call
// to ignore: no instance, no value, no such parameter.
const Frei0rParam* param_at(f0r_instance_t instance, f0r_param_t param, int index, Value*& slot) {
    auto* in = static_cast<Instance*>(instance);
    const std::vector<Frei0rParam>& params = frei0r_params();
    if (in == nullptr || param == nullptr || index < 0 || static_cast<size_t>(index) >= params.size()) {
        return nullptr;
    }
    slot = &in->values[static_cast<size_t>(index)];
    return &params[static_cast<size_t>(index)];
}

// Every parameter for this frame in the effect's units.
EffectValues effect_values(const Instance& in) {
    EffectValues values;
    const std::vector<Frei0rParam>& params = frei0r_params();
    for (size_t i = 0; i < params.size(); ++i) {
        const Frei0rParam& p = params[i];
        const Value& v = in.values[i];
        const int index = p.decl->index;
        switch (p.decl->type) {
            case PF_Param_POPUP: values.set(index, v.choice); break;
            case PF_Param_CHECKBOX: values.set(index, clamped_fraction(p, v.fraction) >= 0.5 ? 1 : 0); break;
            case PF_Param_POINT:
                values.set(index, clamped_fraction(p, v.x) * in.width, clamped_fraction(p, v.y) * in.height);
                break;
            default: values.set(index, effect_value(p, v.fraction)); break;
        }
    }
    return values;
}

// The frame's straight RGBA bytes as the host hands them.
PixelView frame_view(const Instance& in, const uint32_t* frame) {
    PixelView view;
    view.data = const_cast<uint32_t*>(frame);
    view.row_bytes = static_cast<std::ptrdiff_t>(in.width) * 4;
    view.width = static_cast<int>(in.width);
    view.height = static_cast<int>(in.height);
    view.kind = SampleKind::UINT8;
    return view;
}

bool render(Instance& in, A_long time, const uint32_t* inframe, uint32_t* outframe) {
    EffectSession& s = in.session;
    const int width = static_cast<int>(in.width);
    const int height = static_cast<int>(in.height);
    fit_world(s.input_world, 8, width, height);
    fit_world(s.output_world, 8, width, height);
    world_from_pixels(frame_view(in, inframe), s.input_world);
    const FrameShape shape{width, height};
    if (s.render(shape, time, effect_values(in), s.input_world, s.output_world) != PF_Err_NONE) {
        return false;
    }
    pixels_from_world(s.output_world, frame_view(in, outframe));
    return true;
}

}  // namespace

QEL_F0R_EXPORT int f0r_init() {
    frei0r_params();
    return 1;
}

QEL_F0R_EXPORT void f0r_deinit() {}

QEL_F0R_EXPORT void f0r_get_plugin_info(f0r_plugin_info_t* info) {
    info->name = "qel_radial_blur";
    info->author = "Qel";
    info->plugin_type = F0R_PLUGIN_TYPE_FILTER;
    info->color_model = F0R_COLOR_MODEL_RGBA8888;
    info->frei0r_version = FREI0R_MAJOR_VERSION;
    info->major_version = static_cast<int>((kEffectVersion >> 19) & 0x7);
    info->minor_version = static_cast<int>((kEffectVersion >> 15) & 0xf);
    info->num_params = static_cast<int>(frei0r_params().size());
    info->explanation = "Zoom and rotation blur around a center";
}

QEL_F0R_EXPORT void f0r_get_param_info(f0r_param_info_t* info, int index) {
    const std::vector<Frei0rParam>& params = frei0r_params();
    if (index < 0 || static_cast<size_t>(index) >= params.size()) {
        return;
    }
    info->name = params[index].decl->name;
    info->type = params[index].type;
    info->explanation = params[index].explanation.c_str();
}

QEL_F0R_EXPORT f0r_instance_t f0r_construct(unsigned int width, unsigned int height) {
    if (width == 0 || height == 0 || width > 1u << 16 || height > 1u << 16) {
        return nullptr;
    }
    auto in = std::unique_ptr<Instance>(new (std::nothrow) Instance);
    if (!in) {
        return nullptr;
    }
    in->width = width;
    in->height = height;
    // The effect may take at most as much memory for a frame as qel-render
    // allows by default: a frame that needs more passes unchanged instead
    // of exhausting the host's memory.
    in->session.host.max_total_handle_bytes = default_memory_cap();
    if (in->session.start(FrameShape{static_cast<int>(width), static_cast<int>(height)}) != PF_Err_NONE) {
        return nullptr;
    }
    for (const Frei0rParam& p : frei0r_params()) {
        in->values.push_back(default_value(p));
    }
    return in.release();
}

QEL_F0R_EXPORT void f0r_destruct(f0r_instance_t instance) { delete static_cast<Instance*>(instance); }

QEL_F0R_EXPORT void f0r_set_param_value(f0r_instance_t instance, f0r_param_t param, int index) {
    Value* slot = nullptr;
    const Frei0rParam* found = param_at(instance, param, index, slot);
    if (found == nullptr) {
        return;
    }
    const Frei0rParam& p = *found;
    Value& v = *slot;
    switch (p.type) {
        case F0R_PARAM_BOOL:
        case F0R_PARAM_DOUBLE: v.fraction = *static_cast<const double*>(param); break;
        case F0R_PARAM_POSITION: {
            const auto* pos = static_cast<const f0r_param_position_t*>(param);
            v.x = pos->x;
            v.y = pos->y;
            break;
        }
        case F0R_PARAM_STRING:
            // An unknown choice keeps the previous one.
            if (const int choice = choice_value(p, *static_cast<const char* const*>(param)); choice != 0) {
                v.choice = choice;
            }
            break;
        default: break;
    }
}

QEL_F0R_EXPORT void f0r_get_param_value(f0r_instance_t instance, f0r_param_t param, int index) {
    Value* slot = nullptr;
    const Frei0rParam* found = param_at(instance, param, index, slot);
    if (found == nullptr) {
        return;
    }
    const Frei0rParam& p = *found;
    const Value& v = *slot;
    switch (p.type) {
        case F0R_PARAM_BOOL:
            *static_cast<double*>(param) = clamped_fraction(p, v.fraction) >= 0.5 ? 1.0 : 0.0;
            break;
        case F0R_PARAM_DOUBLE:
            *static_cast<double*>(param) = clamped_fraction(p, v.fraction);
            break;
        case F0R_PARAM_POSITION: {
            auto* pos = static_cast<f0r_param_position_t*>(param);
            pos->x = clamped_fraction(p, v.x);
            pos->y = clamped_fraction(p, v.y);
            break;
        }
        case F0R_PARAM_STRING:
            // The choices live as long as the library.
            *static_cast<const char**>(param) = p.choices[static_cast<size_t>(v.choice - 1)].c_str();
            break;
        default: break;
    }
}

QEL_F0R_EXPORT void f0r_update(f0r_instance_t instance, double time, const uint32_t* inframe, uint32_t* outframe) {
    auto* in = static_cast<Instance*>(instance);
    if (in == nullptr || inframe == nullptr || outframe == nullptr) {
        return;
    }
    // Frame times in the host's units: 1/24 s, as qel-render numbers frames.
    const double ticks =
        std::isfinite(time) ? std::clamp(time * in->session.host.in_data.time_scale, 0.0, 1e9) : 0.0;
    bool done = false;
    try {
        done = render(*in, static_cast<A_long>(ticks), inframe, outframe);
    } catch (const std::bad_alloc&) {
        done = false;
    }
    if (!done) {
        // A frame the effect could not render passes unchanged.
        if (inframe != outframe) {
            std::memcpy(outframe, inframe, static_cast<size_t>(in->width) * in->height * 4);
        }
        if (!in->reported) {
            in->reported = true;
            std::fprintf(stderr, "qel_radial_blur: the effect could not render a %u x %u frame; passed unchanged\n",
                         in->width, in->height);
        }
    }
}
