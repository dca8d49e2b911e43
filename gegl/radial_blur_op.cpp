// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// qel:radial-blur, the effect as a GEGL operation (a module GEGL loads from
// its module folders or GEGL_PATH; GIMP lists it in its GEGL tool). Each
// process call renders the whole input frame through an effect session
// taken from a pool, exactly as qel-render --depth 32 renders: global and
// parameter setup once per session, then the values, a smart pre-render and
// a smart render. Pixels travel as "R'G'B'A float" in the input's colour
// space (the stored values, not linearised), so a float input renders to the
// same floats as qel-render gives for them. The aux input is the Noise Layer,
// read over the input's rectangle.
//
// The operation needs the whole input for any part of its output: its
// required region is the whole input and its result is cached whole, and
// it is processed on one thread (the effect spreads its own passes over the
// cores); several nodes may process at once, each on a session of its own.
//
// A frame the effect cannot render (beyond the memory cap, an infinite
// input, a failing command) passes unchanged, with a warning through GLib's
// log (domain "GEGL") that says why. A frame may take three quarters of the
// memory, or what QEL_MEMORY_LIMIT_MB sets.
#define G_LOG_DOMAIN "GEGL"

#include <gegl-plugin.h>
#include <gegl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "embed/effect_session.h"
#include "embed/memory_cap.h"
#include "embed/pixels.h"
#include "embed/render_under_way.h"
#include "embed/session_pool.h"
#include "gegl/gegl_props.h"
#include "host/entry_point.h"

namespace {

constexpr const char* kOpName = "qel:radial-blur";
constexpr const char* kFormatName = "R'G'B'A float";
// Rows are moved between GEGL's buffers and the worlds in bands of about
// this many bytes.
constexpr int64_t kBandBytes = int64_t{4} << 20;

// Property values as last set, guarded: GEGL may set them on one thread while
// another processes.
struct OpState {
    std::mutex lock;
    std::vector<double> values;
};

struct QelOp {
    GeglOperationComposer parent_instance;
    OpState* state;
};

struct QelOpClass {
    GeglOperationComposerClass parent_class;
};

gpointer g_parent_class = nullptr;

// The effect's declarations as properties, learnt once from a session.
const std::vector<GeglProp>& props() {
    static const std::vector<GeglProp> derived = [] {
        EffectSession session(entryPointFunc);
        if (session.start(FrameShape{64, 64}) != PF_Err_NONE) {
            g_critical("%s: %s; the operation has no properties", kOpName,
                       session.failure_text(PF_Err_INTERNAL_STRUCT_DAMAGED).c_str());
            return std::vector<GeglProp>{};
        }
        return derive_gegl_props(session);
    }();
    return derived;
}

// The most a frame may take: its worlds and the effect's memory. Three
// quarters of the memory, as qel-render's default, or QEL_MEMORY_LIMIT_MB
// (16 to 16777216, as qel-render's --memory-limit).
uint64_t memory_cap() {
    static const uint64_t cap = [] {
        const char* text = g_getenv("QEL_MEMORY_LIMIT_MB");
        if (text == nullptr) {
            return default_memory_cap();
        }
        guint64 mb = 0;
        if (!g_ascii_string_to_unsigned(text, 10, 16, uint64_t{1} << 24, &mb, nullptr)) {
            g_warning("%s: QEL_MEMORY_LIMIT_MB='%s' is not a number of megabytes from 16 to 16777216; "
                      "taking three quarters of the memory",
                      kOpName, text);
            return default_memory_cap();
        }
        return static_cast<uint64_t>(mb) << 20;
    }();
    return cap;
}

SessionPool& pool() {
    static SessionPool sessions(entryPointFunc, memory_cap());
    return sessions;
}

OpState& state_of(gpointer op) { return *reinterpret_cast<QelOp*>(op)->state; }

// "QelRadialBlurBlurType" for blur-type: the enum type of a popup, registered
// once per process and kept (GLib never drops a static type).
GType enum_type(const GeglProp& p) {
    std::string name = "QelRadialBlur";
    bool upper = true;
    for (const char c : p.name) {
        if (c == '-') {
            upper = true;
        } else {
            name += upper ? static_cast<char>(g_ascii_toupper(c)) : c;
            upper = false;
        }
    }
    if (const GType known = g_type_from_name(name.c_str()); known != 0) {
        return known;
    }
    // The values live as long as the type: the process.
    auto* values = new GEnumValue[p.choice_nicks.size() + 1]();
    for (size_t i = 0; i < p.choice_nicks.size(); ++i) {
        values[i] = GEnumValue{static_cast<gint>(i + 1), p.choice_labels[i].c_str(), p.choice_nicks[i].c_str()};
    }
    return g_enum_register_static(g_intern_string(name.c_str()), values);
}

GParamSpec* param_spec(const GeglProp& p) {
    const auto flags = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_CONSTRUCT | GEGL_PARAM_PAD_INPUT);
    const char* name = p.name.c_str();
    const char* label = p.label.c_str();
    const char* blurb = p.description.c_str();
    GParamSpec* spec = nullptr;
    switch (p.kind) {
        case GeglPropKind::INT:
            spec = gegl_param_spec_int(name, label, blurb, static_cast<gint>(p.min), static_cast<gint>(p.max),
                                       static_cast<gint>(p.dephault), static_cast<gint>(p.ui_min),
                                       static_cast<gint>(p.ui_max), 1.0, flags);
            gegl_param_spec_int_set_steps(GEGL_PARAM_SPEC_INT(spec), static_cast<gint>(p.step_small),
                                          static_cast<gint>(p.step_big));
            break;
        case GeglPropKind::DOUBLE:
        case GeglPropKind::CENTER_X:
        case GeglPropKind::CENTER_Y:
            spec = gegl_param_spec_double(name, label, blurb, p.min, p.max, p.dephault, p.ui_min, p.ui_max, 1.0, flags);
            gegl_param_spec_double_set_steps(GEGL_PARAM_SPEC_DOUBLE(spec), p.step_small, p.step_big);
            if (p.digits >= 0) {
                gegl_param_spec_double_set_digits(GEGL_PARAM_SPEC_DOUBLE(spec), p.digits);
            }
            break;
        case GeglPropKind::BOOLEAN:
        case GeglPropKind::CENTER_MIDDLE:
            spec = g_param_spec_boolean(name, label, blurb, p.dephault != 0, flags);
            break;
        case GeglPropKind::ENUM:
            spec = gegl_param_spec_enum(name, label, blurb, enum_type(p), static_cast<gint>(p.dephault), flags);
            break;
    }
    for (const auto& [key, value] : p.keys) {
        gegl_param_spec_set_property_key(spec, key.c_str(), value.c_str());
    }
    return spec;
}

// --- GObject ------------------------------------------------------------------

void set_property(GObject* object, guint id, const GValue* value, GParamSpec* spec) {
    const std::vector<GeglProp>& ps = props();
    if (id == 0 || id > ps.size()) {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
        return;
    }
    double v = 0;
    switch (ps[id - 1].kind) {
        case GeglPropKind::INT: v = g_value_get_int(value); break;
        case GeglPropKind::DOUBLE:
        case GeglPropKind::CENTER_X:
        case GeglPropKind::CENTER_Y: v = g_value_get_double(value); break;
        case GeglPropKind::BOOLEAN:
        case GeglPropKind::CENTER_MIDDLE: v = g_value_get_boolean(value) ? 1 : 0; break;
        case GeglPropKind::ENUM: v = g_value_get_enum(value); break;
    }
    OpState& s = state_of(object);
    const std::lock_guard<std::mutex> hold(s.lock);
    s.values[id - 1] = v;
}

void get_property(GObject* object, guint id, GValue* value, GParamSpec* spec) {
    const std::vector<GeglProp>& ps = props();
    if (id == 0 || id > ps.size()) {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
        return;
    }
    OpState& s = state_of(object);
    double v = 0;
    {
        const std::lock_guard<std::mutex> hold(s.lock);
        v = s.values[id - 1];
    }
    switch (ps[id - 1].kind) {
        case GeglPropKind::INT: g_value_set_int(value, static_cast<gint>(v)); break;
        case GeglPropKind::DOUBLE:
        case GeglPropKind::CENTER_X:
        case GeglPropKind::CENTER_Y: g_value_set_double(value, v); break;
        case GeglPropKind::BOOLEAN:
        case GeglPropKind::CENTER_MIDDLE: g_value_set_boolean(value, v != 0); break;
        case GeglPropKind::ENUM: g_value_set_enum(value, static_cast<gint>(v)); break;
    }
}

void finalize(GObject* object) {
    delete reinterpret_cast<QelOp*>(object)->state;
    reinterpret_cast<QelOp*>(object)->state = nullptr;
    G_OBJECT_CLASS(g_parent_class)->finalize(object);
}

// --- regions and formats ---------------------------------------------------------

// The input's rectangle, or null without an input or with an infinite one
// (a plane no frame can hold: such an input is passed through).
const GeglRectangle* frame_rect(GeglOperation* op) {
    const GeglRectangle* r = gegl_operation_source_get_bounding_box(op, "input");
    if (r == nullptr || gegl_rectangle_is_infinite_plane(r)) {
        return nullptr;
    }
    return r;
}

void attach(GeglOperation* op) {
    struct Pad {
        const char* name;
        const char* nick;
        const char* blurb;
        GParamFlags flags;
    };
    const Pad pads[] = {
        {"output", "Output", "The blurred frame", static_cast<GParamFlags>(G_PARAM_READABLE | static_cast<int>(GEGL_PARAM_PAD_OUTPUT))},
        {"input", "Input", "The frame to blur", static_cast<GParamFlags>(G_PARAM_READWRITE | static_cast<int>(GEGL_PARAM_PAD_INPUT))},
        {"aux", "Noise Layer",
         "Its luminance sets the blur length where Noise Type is Layer; read over the input's rectangle",
         static_cast<GParamFlags>(G_PARAM_READWRITE | static_cast<int>(GEGL_PARAM_PAD_INPUT))},
    };
    for (const Pad& pad : pads) {
        GParamSpec* spec = g_param_spec_object(pad.name, pad.nick, pad.blurb, GEGL_TYPE_BUFFER, pad.flags);
        gegl_operation_create_pad(op, spec);
        g_param_spec_sink(spec);
    }
}

void prepare(GeglOperation* op) {
    const Babl* format = babl_format_with_space(kFormatName, gegl_operation_get_source_space(op, "input"));
    gegl_operation_set_format(op, "input", format);
    gegl_operation_set_format(op, "aux", format);
    gegl_operation_set_format(op, "output", format);
}

GeglRectangle bounding_box(GeglOperation* op) {
    const GeglRectangle* r = gegl_operation_source_get_bounding_box(op, "input");
    return r != nullptr ? *r : GeglRectangle{0, 0, 0, 0};
}

GeglRectangle whole_or(GeglOperation* op, const GeglRectangle* roi) {
    const GeglRectangle* r = frame_rect(op);
    return r != nullptr ? *r : *roi;
}

GeglRectangle required_for_output(GeglOperation* op, const gchar*, const GeglRectangle* roi) {
    return whole_or(op, roi);
}

GeglRectangle cached_region(GeglOperation* op, const GeglRectangle* roi) { return whole_or(op, roi); }

// Any input pixel may reach every output pixel.
GeglRectangle invalidated_by_change(GeglOperation* op, const gchar*, const GeglRectangle* roi) {
    return whole_or(op, roi);
}

// --- rendering ---------------------------------------------------------------------

int band_rows(int width) {
    return static_cast<int>(std::max<int64_t>(1, kBandBytes / (static_cast<int64_t>(width) * 16)));
}

PixelView band_view(std::vector<float>& band, int width, int rows) {
    PixelView v;
    v.data = band.data();
    v.row_bytes = static_cast<std::ptrdiff_t>(width) * 4 * static_cast<std::ptrdiff_t>(sizeof(float));
    v.width = width;
    v.height = rows;
    v.kind = SampleKind::FLOAT;
    v.channels = 4;
    return v;
}

// The rectangle `frame` of `buffer` into a float world, band by band.
void read_world(GeglBuffer* buffer, const GeglRectangle& frame, const Babl* format, std::vector<float>& band,
                hostcore::World& world) {
    const int rows = band_rows(frame.width);
    for (int y = 0; y < frame.height; y += rows) {
        const int n = std::min(rows, frame.height - y);
        const GeglRectangle r{frame.x, frame.y + y, frame.width, n};
        gegl_buffer_get(buffer, &r, 1.0, format, band.data(), GEGL_AUTO_ROWSTRIDE, GEGL_ABYSS_NONE);
        world_rows_from_pixels(band_view(band, frame.width, n), world, y);
    }
}

// The part `want` of the world, whose top left is at (frame.x, frame.y), into `buffer`.
void write_world(const hostcore::World& world, const GeglRectangle& frame, const GeglRectangle& want,
                 const Babl* format, std::vector<float>& band, GeglBuffer* buffer) {
    GeglRectangle part;
    if (!gegl_rectangle_intersect(&part, &frame, &want)) {
        return;
    }
    const int rows = band_rows(frame.width);
    for (int y = part.y - frame.y; y < part.y - frame.y + part.height; y += rows) {
        const int n = std::min(rows, part.y - frame.y + part.height - y);
        pixels_from_world_rows(world, y, band_view(band, frame.width, n));
        // Only the columns asked for; the band holds whole rows.
        const GeglRectangle r{part.x, frame.y + y, part.width, n};
        const size_t skip = static_cast<size_t>(part.x - frame.x) * 4;
        gegl_buffer_set(buffer, &r, 0, format, band.data() + skip,
                        frame.width * 4 * static_cast<gint>(sizeof(float)));
    }
}

// The frame rendered into `output` over `result`; the reason when it is not.
std::string render(GeglOperation* op, GeglBuffer* input, GeglBuffer* aux, GeglBuffer* output,
                   const GeglRectangle& frame, const GeglRectangle& result) {
    std::vector<double> values;
    {
        OpState& s = state_of(op);
        const std::lock_guard<std::mutex> hold(s.lock);
        values = s.values;
    }
    const std::vector<GeglProp>& ps = props();
    if (ps.empty()) {
        return "the effect declared no parameters";
    }
    const GeglFrame place{frame.x, frame.y, frame.width, frame.height};
    EffectValues effect_values = gegl_effect_values(ps, values, place);
    const bool noise_layer = aux != nullptr && static_cast<int>(effect_values.by_index[PARAM_NOISE_TYPE].x) == NOISE_LAYER;

    const uint64_t cap = memory_cap();
    if (std::string refusal = gegl_frame_refusal(frame.width, frame.height, noise_layer, cap); !refusal.empty()) {
        return refusal;
    }
    const Babl* format = gegl_operation_get_format(op, "output");
    std::vector<float> band(static_cast<size_t>(band_rows(frame.width)) * static_cast<size_t>(frame.width) * 4);

    SessionPool::Lease session = pool().take();
    EffectSession& s = *session;
    // The effect may take what the cap leaves after this frame's worlds.
    s.host.max_total_handle_bytes = cap - gegl_frame_world_bytes(frame.width, frame.height, noise_layer);
    hostcore::World noise;
    const WorldsForOneFrame worlds_for_this_frame(s);
    fit_world(s.input_world, 32, frame.width, frame.height);
    fit_world(s.output_world, 32, frame.width, frame.height);
    gegl_operation_progress(op, 0.0, const_cast<gchar*>("reading"));
    read_world(input, frame, format, band, s.input_world);
    if (noise_layer) {
        noise = hostcore::make_world(32, frame.width, frame.height);
        read_world(aux, frame, format, band, noise);
        effect_values.noise_layer = &noise;
    }
    gegl_operation_progress(op, 0.1, const_cast<gchar*>("rendering"));
    const FrameShape shape{frame.width, frame.height};
    if (const PF_Err err = s.render(shape, 0, effect_values, s.input_world, s.output_world); err != PF_Err_NONE) {
        std::string text = s.failure_text(err);
        if (const uint64_t refused = s.host.largest_refused_request(); refused > 0) {
            constexpr uint64_t kMiB = uint64_t{1} << 20;
            text += ": it asked for a further " + std::to_string((refused + kMiB - 1) / kMiB) +
                    " MB, beyond the memory cap of " + std::to_string(cap / kMiB) + " MB for a frame";
        }
        return text;
    }
    gegl_operation_progress(op, 0.9, const_cast<gchar*>("writing"));
    write_world(s.output_world, frame, result, format, band, output);
    gegl_operation_progress(op, 1.0, const_cast<gchar*>(""));
    return {};
}

gboolean process(GeglOperation* op, GeglBuffer* input, GeglBuffer* aux, GeglBuffer* output,
                 const GeglRectangle* result, gint /*level*/) {
    if (input == nullptr) {
        return TRUE;  // nothing to blur: the output stays empty
    }
    const GeglRectangle* frame = frame_rect(op);
    std::string failure;
    if (frame == nullptr) {
        failure = "an infinite input has no frame to blur";
    } else if (frame->width > 0 && frame->height > 0) {
        const RenderUnderWay under_way;
        try {
            failure = render(op, input, aux, output, *frame, *result);
        } catch (const std::bad_alloc&) {
            failure = "out of memory for a " + std::to_string(frame->width) + " x " + std::to_string(frame->height) +
                      " frame";
        } catch (const std::exception& e) {
            failure = e.what();
        }
    }
    if (!failure.empty()) {
        g_warning("%s: %s; the frame passes unchanged", kOpName, failure.c_str());
        gegl_buffer_copy(input, result, GEGL_ABYSS_NONE, output, result);
    }
    return TRUE;
}

void class_init(gpointer klass, gpointer) {
    g_parent_class = g_type_class_peek_parent(klass);
    GObjectClass* object_class = G_OBJECT_CLASS(klass);
    object_class->set_property = set_property;
    object_class->get_property = get_property;
    object_class->finalize = finalize;

    GeglOperationClass* operation_class = GEGL_OPERATION_CLASS(klass);
    operation_class->attach = attach;
    operation_class->prepare = prepare;
    operation_class->get_bounding_box = bounding_box;
    operation_class->get_required_for_output = required_for_output;
    operation_class->get_cached_region = cached_region;
    operation_class->get_invalidated_by_change = invalidated_by_change;
    operation_class->threaded = FALSE;
    GEGL_OPERATION_COMPOSER_CLASS(klass)->process = process;

    gegl_operation_class_set_keys(operation_class, "name", kOpName, "title", "Qel RadialBlur", "categories", "blur",
                                  "position-dependent", "true", "description",
                                  "Zoom and rotation blur around a center, on elliptical paths, with edge fades and "
                                  "blur lengths that vary with object size and noise (aux: the Noise Layer)",
                                  nullptr);

    const std::vector<GeglProp>& ps = props();
    for (size_t i = 0; i < ps.size(); ++i) {
        g_object_class_install_property(object_class, static_cast<guint>(i + 1), param_spec(ps[i]));
    }
}

void class_finalize(gpointer, gpointer) {}

void instance_init(GTypeInstance* instance, gpointer) {
    auto* self = reinterpret_cast<QelOp*>(instance);
    self->state = new OpState;
    self->state->values = gegl_default_values(props());
}

}  // namespace

extern "C" G_MODULE_EXPORT const GeglModuleInfo* gegl_module_query(GTypeModule*) {
    static const GeglModuleInfo info = {GEGL_MODULE_ABI_VERSION};
    return &info;
}

extern "C" G_MODULE_EXPORT gboolean gegl_module_register(GTypeModule* module) {
    const GTypeInfo info = {
        sizeof(QelOpClass), nullptr, nullptr, class_init, class_finalize, nullptr, sizeof(QelOp), 0, instance_init,
        nullptr,
    };
    g_type_module_register_type(module, GEGL_TYPE_OPERATION_COMPOSER, "QelRadialBlurOperation", &info,
                                static_cast<GTypeFlags>(0));
    return TRUE;
}
