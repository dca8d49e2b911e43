// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// QelRadialBlur.ofx: the effect as an OpenFX image effect plug-in, for the
// compositing and editing hosts that load OpenFX bundles. One plug-in,
// com.qel.RadialBlur, in the filter and general contexts: clips Source and
// Output, and in the general context an optional Noise Layer clip. Its
// parameters, their groups and their visibility follow the effect's
// declarations (ofx/ofx_params.h); a render fetches every value at the
// render's time, reads the source's whole frame and renders it through a
// session of a pool shared by all instances (ofx/ofx_render.h), so that
// instances render on several threads at once. A render scale of 1/N is the
// effect's own draft render at 1/N. Where both strengths are 0 the host is
// told to pass the source through. An overlay draws a crosshair at the
// Center (through the Draw Suite, else with the host's OpenGL) and moves it
// with the pen.
//
// Failures reach the host as an OpenFX status with an error message on the
// instance; nothing escapes as an exception.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "ofxCore.h"
#include "ofxDrawSuite.h"
#include "ofxImageEffect.h"
#include "ofxInteract.h"
#include "ofxMessage.h"
#include "ofxParam.h"
#include "ofxProperty.h"

#include "embed/memory_cap.h"
#include "embed/session_pool.h"
#include "host/effect_info.h"
#include "host/entry_point.h"
#include "ofx/ofx_gl_lines.h"
#include "ofx/ofx_params.h"
#include "ofx/ofx_render.h"

#if defined(_WIN32)
// The host finds the two exported functions by their plain names, so they need C linkage as well
// as the export mark.
#define QEL_OFX_EXPORT extern "C" __declspec(dllexport)
#else
// Default visibility keeps the two functions exported even when the build hides its other symbols.
#define QEL_OFX_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// The overlay's entry point (below).
OfxStatus overlay_main(const char* action, const void* handle, OfxPropertySetHandle in_args,
                       OfxPropertySetHandle out_args);

namespace {

// Hosts save this identifier in projects to find the plug-in again, so changing it would orphan
// existing uses of the effect.
constexpr const char* kPluginId = "com.qel.RadialBlur";
constexpr const char* kSourceClip = kOfxImageEffectSimpleSourceClipName;
constexpr const char* kOutputClip = kOfxImageEffectOutputClipName;
// The crosshair's arms and the distance within which the pen takes it, in
// screen pixels.
constexpr double kCrossArm = 12;

// Stored by set_host() and read by load(), which fills the suite pointers below from it.
OfxHost* g_host = nullptr;
// This suite, the effect suite and the parameter suite are required: load() fails without them,
// and the rest of the code calls them without a null check.
const OfxPropertySuiteV1* g_props = nullptr;
const OfxImageEffectSuiteV1* g_effects = nullptr;
const OfxParameterSuiteV1* g_params = nullptr;
// The message, interact and draw suites are optional. They stay null on a host that lacks them, so
// test them before each use.
const OfxMessageSuiteV1* g_message_v1 = nullptr;
const OfxMessageSuiteV2* g_message_v2 = nullptr;
const OfxInteractSuiteV1* g_interact = nullptr;
const OfxDrawSuiteV1* g_draw = nullptr;

// --- the declarations -----------------------------------------------------------

struct Declarations {
    // The order is fixed once built. InstanceData::params, OfxParamValues and hidden_by_default
    // are all indexed by position in this vector.
    std::vector<OfxParamSpec> specs;
    std::string about;
    std::vector<bool> hidden_by_default;  // by spec
    // Empty on success; load(), describe() and describe_in_context() test it before they use the
    // specs.
    std::string failure;                  // why there are none
};

// The most a frame may take, its images included: three quarters of the
// memory, or what QEL_MEMORY_LIMIT_MB sets, as for the other adapters.
std::string g_memory_cap_refusal;

uint64_t memory_cap() {
    // Evaluated once, on the first call. That call is also what hands g_memory_cap_refusal to be
    // filled, so the text means something only after memory_cap() has run.
    static const uint64_t cap = environment_memory_cap(g_memory_cap_refusal);
    return cap;
}

SessionPool& pool() {
    // One pool for the process, built on first use and shared by the renders of all instances.
    static SessionPool sessions(entryPointFunc, memory_cap());
    return sessions;
}

std::mutex g_session_lock;  // the session of the declarations below

EffectSession& declaring_session() {
    // Outlives the building of the declarations because update_visibility() puts its questions to
    // the same session. Hold g_session_lock while using it.
    static EffectSession session(entryPointFunc);
    return session;
}

const Declarations& declarations() {
    // Runs once, and concurrent first callers wait for it. A failed start is stored like a
    // success, so it is not tried again; an exception stores nothing, and the next call starts
    // over.
    static const Declarations d = [] {
        Declarations out;
        // The mutex is not recursive, so code that already holds it must not be the first to call
        // declarations(). update_visibility() keeps to this by fetching the declarations before it
        // locks.
        const std::lock_guard<std::mutex> hold(g_session_lock);
        EffectSession& s = declaring_session();
        if (const PF_Err err = s.start(FrameShape{64, 64}); err != PF_Err_NONE) {
            out.failure = s.failure_text(err);
            return out;
        }
        out.specs = derive_ofx_params(s.params());
        s.about(out.about);
        OfxParamValues defaults(out.specs.size());
        for (size_t i = 0; i < out.specs.size(); ++i) {
            // Both slots get the default because an XY reads two; the other kinds read only the
            // first.
            defaults[i] = {out.specs[i].dephault, out.specs[i].dephault};
        }
        const std::map<size_t, bool> hidden = ofx_hidden_params(s, out.specs, defaults);
        // Sized and cleared first: if the visibility query fails and returns an empty map,
        // everything counts as shown and describe_in_context() can still index one entry per spec.
        out.hidden_by_default.assign(out.specs.size(), false);
        for (const auto& [i, h] : hidden) {
            out.hidden_by_default[i] = h;
        }
        return out;
    }();
    return d;
}

// --- small helpers ---------------------------------------------------------------------

std::string string_prop(OfxPropertySetHandle props, const char* name, int index = 0) {
    char* value = nullptr;
    // A null set, a missing property and a null string all read as empty, so callers can compare
    // the result without checks of their own. The text is copied and does not depend on the host's
    // buffer.
    if (props == nullptr || g_props->propGetString(props, name, index, &value) != kOfxStatOK || value == nullptr) {
        return {};
    }
    return value;
}

void message(OfxImageEffectHandle effect, const char* type, const std::string& text) {
    if (g_message_v2 != nullptr) {
        // The text goes in as an argument and never as the format, so a percent sign in it is
        // printed as it stands. A persistent message stays on the instance until clear_message()
        // removes it.
        g_message_v2->setPersistentMessage(effect, type, "", "%s", text.c_str());
    } else if (g_message_v1 != nullptr) {
        g_message_v1->message(effect, type, "", "%s", text.c_str());
    }
}

void clear_message(OfxImageEffectHandle effect) {
    // Only the version 2 suite keeps messages on an instance; with version 1 there is nothing to
    // take back.
    if (g_message_v2 != nullptr) {
        g_message_v2->clearPersistentMessage(effect);
    }
}

// What an instance keeps: its parameters' handles by spec, and its clips.
struct InstanceData {
    // One handle for each spec, groups included, at the same position. The host owns the handles.
    std::vector<OfxParamHandle> params;
    OfxImageClipHandle source = nullptr;
    OfxImageClipHandle output = nullptr;
    // Null where the context defines no such clip, and tested before each use.
    OfxImageClipHandle noise_layer = nullptr;
    // The same handle as the XY entry of params, kept apart for the overlay; null if no XY is
    // declared.
    OfxParamHandle center = nullptr;
};

InstanceData* instance_data(OfxImageEffectHandle effect) {
    OfxPropertySetHandle props = nullptr;
    void* data = nullptr;
    // The pointer is the one create_instance() stored in the effect's properties. The result is
    // borrowed: destroy_instance() deletes it, and callers must expect null.
    if (g_effects->getPropertySet(effect, &props) != kOfxStatOK ||
        g_props->propGetPointer(props, kOfxPropInstanceData, 0, &data) != kOfxStatOK) {
        return nullptr;
    }
    return static_cast<InstanceData*>(data);
}

// Every parameter's value at `time`, as the host holds it.
OfxStatus fetch_values(const InstanceData& inst, OfxTime time, OfxParamValues& values) {
    const std::vector<OfxParamSpec>& specs = declarations().specs;
    // Sized like the specs so that positions agree; groups keep their zeros.
    values.assign(specs.size(), {0, 0});
    for (size_t i = 0; i < specs.size(); ++i) {
        OfxParamHandle h = inst.params[i];
        OfxStatus st = kOfxStatOK;
        switch (specs[i].kind) {
            case OfxParamKind::CHOICE:
            case OfxParamKind::BOOLEAN:
            case OfxParamKind::INTEGER: {
                // The call is variadic and writes through whatever pointer it gets, so the pointer
                // type has to match the defined type: int for these three kinds, double for the
                // rest. Passing the double slot directly would leave it with the bits of an int.
                int v = 0;
                st = g_params->paramGetValueAtTime(h, time, &v);
                values[i][0] = v;
                break;
            }
            case OfxParamKind::DOUBLE:
            case OfxParamKind::ANGLE:
                st = g_params->paramGetValueAtTime(h, time, &values[i][0]);
                break;
            case OfxParamKind::XY:
                // A two-dimensional parameter takes one pointer for each axis.
                st = g_params->paramGetValueAtTime(h, time, &values[i][0], &values[i][1]);
                break;
            case OfxParamKind::GROUP: break;
        }
        // Stops at the first failure with the values only partly filled, so a caller must discard
        // them.
        if (st != kOfxStatOK) {
            return st;
        }
    }
    return kOfxStatOK;
}

// Secret and disabled as the effect hides the parameters for the current choices.
void update_visibility(const InstanceData& inst, OfxTime time) {
    const Declarations& d = declarations();
    OfxParamValues values;
    // Without the values there is nothing to ask, and the parameters keep the visibility they
    // have.
    if (fetch_values(inst, time, values) != kOfxStatOK) {
        return;
    }
    std::map<size_t, bool> hidden;
    {
        // Held for the query alone. It ends before the properties are set below, so those host
        // calls are not made under the lock and could not deadlock by coming back into the
        // plug-in.
        const std::lock_guard<std::mutex> hold(g_session_lock);
        hidden = ofx_hidden_params(declaring_session(), d.specs, values);
    }
    // The map is empty when the query failed, and then nothing changes.
    for (const auto& [i, h] : hidden) {
        OfxPropertySetHandle props = nullptr;
        // A group is left as it is; its members are hidden one by one.
        if (d.specs[i].kind == OfxParamKind::GROUP || g_params->paramGetPropertySet(inst.params[i], &props) != kOfxStatOK) {
            continue;
        }
        g_props->propSetInt(props, kOfxParamPropSecret, 0, h ? 1 : 0);
        g_props->propSetInt(props, kOfxParamPropEnabled, 0, h ? 0 : 1);
    }
}

// --- describing -----------------------------------------------------------------------

OfxStatus describe(OfxImageEffectHandle effect) {
    const Declarations& d = declarations();
    if (!d.failure.empty()) {
        return kOfxStatFailed;
    }
    OfxPropertySetHandle props = nullptr;
    g_effects->getPropertySet(effect, &props);
    g_props->propSetString(props, kOfxPropLabel, 0, kEffectDisplayName);
    g_props->propSetString(props, kOfxImageEffectPluginPropGrouping, 0, kEffectCategory);
    g_props->propSetString(props, kOfxPropPluginDescription, 0, d.about.c_str());
    // The number after the property name is the position in a list, so this line and the next add
    // two contexts rather than overwrite one.
    g_props->propSetString(props, kOfxImageEffectPropSupportedContexts, 0, kOfxImageEffectContextFilter);
    g_props->propSetString(props, kOfxImageEffectPropSupportedContexts, 1, kOfxImageEffectContextGeneral);
    g_props->propSetString(props, kOfxImageEffectPropSupportedPixelDepths, 0, kOfxBitDepthByte);
    g_props->propSetString(props, kOfxImageEffectPropSupportedPixelDepths, 1, kOfxBitDepthShort);
    g_props->propSetString(props, kOfxImageEffectPropSupportedPixelDepths, 2, kOfxBitDepthFloat);
    g_props->propSetInt(props, kOfxImageEffectPluginPropSingleInstance, 0, 0);
    g_props->propSetInt(props, kOfxImageEffectPluginPropHostFrameThreading, 0, 0);
    // Tells the host that even one instance may render on several threads at once. render() fits
    // this by only reading InstanceData, keeping its state in locals and drawing sessions from the
    // pool; writable state added to that path would need its own lock.
    g_props->propSetString(props, kOfxImageEffectPluginRenderThreadSafety, 0, kOfxImageEffectRenderFullySafe);
    g_props->propSetInt(props, kOfxImageEffectPropSupportsMultiResolution, 0, 0);
    // Without tiles the host supplies whole images, which a blur that samples across the frame
    // needs. The clips repeat this setting in define_clip().
    g_props->propSetInt(props, kOfxImageEffectPropSupportsTiles, 0, 0);
    g_props->propSetInt(props, kOfxImageEffectPropTemporalClipAccess, 0, 0);
    g_props->propSetInt(props, kOfxImageEffectPluginPropFieldRenderTwiceAlways, 0, 0);
    // Asks the host to bring all clips to one depth; render() still compares the depths and
    // refuses a mismatch.
    g_props->propSetInt(props, kOfxImageEffectPropSupportsMultipleClipDepths, 0, 0);
    // The property stores an untyped pointer, hence the cast. The host calls overlay_main()
    // through it with the overlay's own actions.
    g_props->propSetPointer(props, kOfxImageEffectPluginPropOverlayInteractV1, 0,
                            reinterpret_cast<void*>(&overlay_main));
    return kOfxStatOK;
}

void define_clip(OfxImageEffectHandle effect, const char* name, bool optional) {
    OfxPropertySetHandle props = nullptr;
    if (g_effects->clipDefine(effect, name, &props) != kOfxStatOK) {
        return;
    }
    // These are the two layouts pixels_of() accepts, so change both places together.
    g_props->propSetString(props, kOfxImageEffectPropSupportedComponents, 0, kOfxImageComponentRGBA);
    g_props->propSetString(props, kOfxImageEffectPropSupportedComponents, 1, kOfxImageComponentRGB);
    g_props->propSetInt(props, kOfxImageEffectPropSupportsTiles, 0, 0);
    g_props->propSetInt(props, kOfxImageEffectPropTemporalClipAccess, 0, 0);
    if (optional) {
        g_props->propSetInt(props, kOfxImageClipPropOptional, 0, 1);
    }
}

OfxStatus define_param(OfxParamSetHandle set, const OfxParamSpec& s, bool hidden) {
    // Works in two passes: this switch picks the type, which paramDefine needs before it returns
    // the property set, and the second switch fills that set according to the kind.
    const char* type = kOfxParamTypeDouble;
    switch (s.kind) {
        case OfxParamKind::CHOICE: type = kOfxParamTypeChoice; break;
        case OfxParamKind::BOOLEAN: type = kOfxParamTypeBoolean; break;
        case OfxParamKind::INTEGER: type = kOfxParamTypeInteger; break;
        case OfxParamKind::DOUBLE:
        case OfxParamKind::ANGLE: type = kOfxParamTypeDouble; break;
        case OfxParamKind::XY: type = kOfxParamTypeDouble2D; break;
        case OfxParamKind::GROUP: type = kOfxParamTypeGroup; break;
    }
    OfxPropertySetHandle p = nullptr;
    if (const OfxStatus st = g_params->paramDefine(set, type, s.name.c_str(), &p); st != kOfxStatOK) {
        return st;
    }
    g_props->propSetString(p, kOfxPropLabel, 0, s.label.c_str());
    g_props->propSetString(p, kOfxParamPropHint, 0, s.hint.c_str());
    // The parent has to be defined already, which holds because specs list a group before its
    // members.
    if (!s.parent.empty()) {
        g_props->propSetString(p, kOfxParamPropParent, 0, s.parent.c_str());
    }
    switch (s.kind) {
        case OfxParamKind::GROUP:
            g_props->propSetInt(p, kOfxParamPropGroupOpen, 0, s.group_open ? 1 : 0);
            // Leaves early because a group holds no value: the animation and visibility settings
            // at the end are for the other kinds.
            return kOfxStatOK;
        case OfxParamKind::CHOICE:
            for (size_t c = 0; c < s.choices.size(); ++c) {
                // Each option goes to its own position, so the host's choice value is the same
                // 0-based number as the spec's default.
                g_props->propSetString(p, kOfxParamPropChoiceOption, static_cast<int>(c), s.choices[c].c_str());
            }
            g_props->propSetInt(p, kOfxParamPropDefault, 0, static_cast<int>(s.dephault));
            break;
        case OfxParamKind::BOOLEAN: g_props->propSetInt(p, kOfxParamPropDefault, 0, s.dephault != 0); break;
        case OfxParamKind::INTEGER:
            g_props->propSetInt(p, kOfxParamPropDefault, 0, static_cast<int>(s.dephault));
            g_props->propSetInt(p, kOfxParamPropMin, 0, static_cast<int>(s.min));
            g_props->propSetInt(p, kOfxParamPropMax, 0, static_cast<int>(s.max));
            g_props->propSetInt(p, kOfxParamPropDisplayMin, 0, static_cast<int>(s.display_min));
            g_props->propSetInt(p, kOfxParamPropDisplayMax, 0, static_cast<int>(s.display_max));
            break;
        case OfxParamKind::DOUBLE:
        case OfxParamKind::ANGLE:
            // Doubles and angles share one host type; this property is what makes the host treat
            // the second as an angle.
            g_props->propSetString(p, kOfxParamPropDoubleType, 0,
                                   s.kind == OfxParamKind::ANGLE ? kOfxParamDoubleTypeAngle : kOfxParamDoubleTypePlain);
            g_props->propSetDouble(p, kOfxParamPropDefault, 0, s.dephault);
            g_props->propSetDouble(p, kOfxParamPropMin, 0, s.min);
            g_props->propSetDouble(p, kOfxParamPropMax, 0, s.max);
            g_props->propSetDouble(p, kOfxParamPropDisplayMin, 0, s.display_min);
            g_props->propSetDouble(p, kOfxParamPropDisplayMax, 0, s.display_max);
            // A spec without decimals says -1, which is raised to 0 for the host.
            g_props->propSetInt(p, kOfxParamPropDigits, 0, std::max(s.digits, 0));
            break;
        case OfxParamKind::XY:
            // The default, display limits in fractions of the project; values
            // in canonical coordinates. No hard limits: the render clamps.
            g_props->propSetString(p, kOfxParamPropDoubleType, 0, kOfxParamDoubleTypeXYAbsolute);
            // With normalised coordinates a default of 0.5 lands at x = 960 in a project 1920 wide
            // that starts at 0.
            g_props->propSetString(p, kOfxParamPropDefaultCoordinateSystem, 0, kOfxParamCoordinatesNormalised);
            for (int a = 0; a < 2; ++a) {
                g_props->propSetDouble(p, kOfxParamPropDefault, a, s.dephault);
                g_props->propSetDouble(p, kOfxParamPropDisplayMin, a, s.display_min);
                g_props->propSetDouble(p, kOfxParamPropDisplayMax, a, s.display_max);
            }
            g_props->propSetInt(p, kOfxParamPropDigits, 0, std::max(s.digits, 0));
            break;
    }
    g_props->propSetInt(p, kOfxParamPropAnimates, 0, 1);
    // Sets the starting state only; update_visibility() later writes the same two properties on
    // the instance as choices change.
    if (hidden) {
        g_props->propSetInt(p, kOfxParamPropSecret, 0, 1);
        g_props->propSetInt(p, kOfxParamPropEnabled, 0, 0);
    }
    return kOfxStatOK;
}

OfxStatus describe_in_context(OfxImageEffectHandle effect, OfxPropertySetHandle in_args) {
    const Declarations& d = declarations();
    if (!d.failure.empty()) {
        return kOfxStatFailed;
    }
    const std::string context = string_prop(in_args, kOfxImageEffectPropContext);
    define_clip(effect, kSourceClip, false);
    // Only the general context gets the extra input. In the filter context create_instance() finds
    // no such clip and stores null.
    if (context == kOfxImageEffectContextGeneral) {
        define_clip(effect, kNoiseLayerClip, true);
    }
    define_clip(effect, kOutputClip, false);
    OfxParamSetHandle set = nullptr;
    if (g_effects->getParamSet(effect, &set) != kOfxStatOK) {
        return kOfxStatFailed;
    }
    for (size_t i = 0; i < d.specs.size(); ++i) {
        // Follows the spec order, which defines groups before their members; the first refusal
        // ends the action with the host's own status.
        if (const OfxStatus st = define_param(set, d.specs[i], d.hidden_by_default[i]); st != kOfxStatOK) {
            return st;
        }
    }
    return kOfxStatOK;
}

// --- instances ---------------------------------------------------------------------------

OfxStatus create_instance(OfxImageEffectHandle effect) {
    const Declarations& d = declarations();
    // Owned here until the pointer is stored in the properties, so the early returns below free
    // it.
    auto inst = std::make_unique<InstanceData>();
    OfxParamSetHandle set = nullptr;
    if (g_effects->getParamSet(effect, &set) != kOfxStatOK) {
        return kOfxStatFailed;
    }
    inst->params.assign(d.specs.size(), nullptr);
    for (size_t i = 0; i < d.specs.size(); ++i) {
        // Looked up by name, but stored by spec position, which is how fetch_values() and
        // is_identity() find it again.
        if (g_params->paramGetHandle(set, d.specs[i].name.c_str(), &inst->params[i], nullptr) != kOfxStatOK) {
            return kOfxStatFailed;
        }
        if (d.specs[i].kind == OfxParamKind::XY) {
            inst->center = inst->params[i];
        }
    }
    g_effects->clipGetHandle(effect, kSourceClip, &inst->source, nullptr);
    g_effects->clipGetHandle(effect, kOutputClip, &inst->output, nullptr);
    // Failure is expected in the filter context. Null is the mark that regions_of_interest() and
    // render() test.
    if (g_effects->clipGetHandle(effect, kNoiseLayerClip, &inst->noise_layer, nullptr) != kOfxStatOK) {
        inst->noise_layer = nullptr;
    }
    OfxPropertySetHandle props = nullptr;
    g_effects->getPropertySet(effect, &props);
    g_props->propSetPointer(props, kOfxPropInstanceData, 0, inst.get());
    // The effect's property is now the owner, and destroy_instance() does the delete.
    InstanceData* kept = inst.release();
    // A restored instance may hold other choices than the defaults used when describing, so the
    // visibility is worked out afresh, from the values at time 0. It reads the handles filled in
    // above.
    update_visibility(*kept, 0);
    // The call comes first in the condition because it is what fills the refusal text tested next.
    if (memory_cap(); !g_memory_cap_refusal.empty() && g_message_v1 != nullptr) {
        g_message_v1->message(effect, kOfxMessageWarning, "", "%s: %s", kEffectDisplayName,
                              g_memory_cap_refusal.c_str());
    }
    return kOfxStatOK;
}

OfxStatus destroy_instance(OfxImageEffectHandle effect) {
    // Deleting null does nothing, so an instance whose creation failed passes through here as
    // well.
    delete instance_data(effect);
    OfxPropertySetHandle props = nullptr;
    if (g_effects->getPropertySet(effect, &props) == kOfxStatOK) {
        // Cleared so that a later lookup gives null rather than a pointer to freed memory.
        g_props->propSetPointer(props, kOfxPropInstanceData, 0, nullptr);
    }
    return kOfxStatOK;
}

OfxStatus instance_changed(OfxImageEffectHandle effect, OfxPropertySetHandle in_args) {
    const InstanceData* inst = instance_data(effect);
    if (inst == nullptr) {
        return kOfxStatFailed;
    }
    // Changes to clips and to the instance itself do not affect which parameters show.
    if (string_prop(in_args, kOfxPropType) != kOfxTypeParameter) {
        return kOfxStatReplyDefault;
    }
    const std::string name = string_prop(in_args, kOfxPropName);
    const std::vector<OfxParamSpec>& specs = declarations().specs;
    const auto changed = std::find_if(specs.begin(), specs.end(), [&](const OfxParamSpec& s) { return s.name == name; });
    // ofx_hidden_params() passes on only the choices, so a change to another kind could not alter
    // its answer and is spared the session query.
    if (changed == specs.end() || changed->kind != OfxParamKind::CHOICE) {
        return kOfxStatReplyDefault;
    }
    OfxTime time = 0;
    g_props->propGetDouble(in_args, kOfxPropTime, 0, &time);
    // Uses the values at the time of the change, since a choice can be animated. The time stays 0
    // if the host gives none.
    update_visibility(*inst, time);
    return kOfxStatOK;
}

// --- regions, preferences, identity ---------------------------------------------------------

// The source's region of definition at the time in_args names.
bool source_region(const InstanceData& inst, OfxPropertySetHandle in_args, OfxRectD& rod) {
    OfxTime time = 0;
    g_props->propGetDouble(in_args, kOfxPropTime, 0, &time);
    // The region is in canonical coordinates, so it does not yet include the render scale.
    return g_effects->clipGetRegionOfDefinition(inst.source, time, &rod) == kOfxStatOK;
}

OfxStatus region_of_definition(OfxImageEffectHandle effect, OfxPropertySetHandle in_args, OfxPropertySetHandle out_args) {
    const InstanceData* inst = instance_data(effect);
    OfxRectD rod{};
    if (inst == nullptr || !source_region(*inst, in_args, rod)) {
        return kOfxStatFailed;
    }
    // Writes four doubles starting at x1 and relies on x1, y1, x2, y2 lying together in that order
    // in OfxRectD. The output covers exactly the source's region; the blur does not enlarge it.
    g_props->propSetDoubleN(out_args, kOfxImageEffectPropRegionOfDefinition, 4, &rod.x1);
    return kOfxStatOK;
}

// The blur reads the whole frame: every input is wanted over the source's region.
OfxStatus regions_of_interest(OfxImageEffectHandle effect, OfxPropertySetHandle in_args, OfxPropertySetHandle out_args) {
    const InstanceData* inst = instance_data(effect);
    OfxRectD rod{};
    if (inst == nullptr || !source_region(*inst, in_args, rod)) {
        return kOfxStatFailed;
    }
    // The host expects one property for each clip, named by this prefix followed by the clip's
    // name.
    const std::string source = std::string("OfxImageClipPropRoI_") + kSourceClip;
    g_props->propSetDoubleN(out_args, source.c_str(), 4, &rod.x1);
    if (inst->noise_layer != nullptr) {
        const std::string noise = std::string("OfxImageClipPropRoI_") + kNoiseLayerClip;
        // Asks for the source's region here too, whatever the extent of the noise clip.
        g_props->propSetDoubleN(out_args, noise.c_str(), 4, &rod.x1);
    }
    return kOfxStatOK;
}

// The output is premultiplied as the source is.
OfxStatus clip_preferences(OfxImageEffectHandle effect, OfxPropertySetHandle out_args) {
    const InstanceData* inst = instance_data(effect);
    if (inst == nullptr) {
        return kOfxStatFailed;
    }
    OfxPropertySetHandle source = nullptr;
    if (g_effects->clipGetPropertySet(inst->source, &source) != kOfxStatOK) {
        return kOfxStatFailed;
    }
    std::string premult = string_prop(source, kOfxImageEffectPropPreMultiplication);
    // A source that states nothing is declared unpremultiplied, which matches pixels_of(), where
    // only an explicit premultiplied mark counts.
    if (premult.empty()) {
        premult = kOfxImageUnPreMultiplied;
    }
    g_props->propSetString(out_args, kOfxImageEffectPropPreMultiplication, 0, premult.c_str());
    return kOfxStatOK;
}

OfxStatus is_identity(OfxImageEffectHandle effect, OfxPropertySetHandle in_args, OfxPropertySetHandle out_args) {
    const InstanceData* inst = instance_data(effect);
    if (inst == nullptr) {
        return kOfxStatFailed;
    }
    OfxTime time = 0;
    g_props->propGetDouble(in_args, kOfxPropTime, 0, &time);
    const std::vector<OfxParamSpec>& specs = declarations().specs;
    for (size_t i = 0; i < specs.size(); ++i) {
        // Finds the strengths by the effect's own index, since spec positions depend on what was
        // declared.
        if (specs[i].param_index != PARAM_OUTER_STRENGTH && specs[i].param_index != PARAM_INNER_STRENGTH) {
            continue;
        }
        int strength = 0;
        // One strength other than 0 is enough to need a render. A value that cannot be read also
        // answers that way, so that render() gets to report the failure.
        if (g_params->paramGetValueAtTime(inst->params[i], time, &strength) != kOfxStatOK || strength != 0) {
            return kOfxStatReplyDefault;
        }
    }
    // Names the clip and the time whose image the host should use instead of rendering.
    g_props->propSetString(out_args, kOfxPropName, 0, kSourceClip);
    g_props->propSetDouble(out_args, kOfxPropTime, 0, time);
    return kOfxStatOK;
}

// --- rendering ------------------------------------------------------------------------------

// An image the host handed out, given back when done.
struct HeldImage {
    OfxPropertySetHandle props = nullptr;
    HeldImage() = default;
    // Copying is ruled out because two holders of one image would release it twice.
    HeldImage(const HeldImage&) = delete;
    HeldImage& operator=(const HeldImage&) = delete;
    ~HeldImage() {
        // Null when no image was obtained. Otherwise the release happens on each way out of
        // render(), early returns and exceptions included.
        if (props != nullptr) {
            g_effects->clipReleaseImage(props);
        }
    }
};

// The image's record; empty `problem` when its depth and components are ones the effect takes.
OfxPixels pixels_of(OfxPropertySetHandle image, const char* clip, std::string& problem) {
    OfxPixels p;
    void* data = nullptr;
    int bounds[4] = {0, 0, 0, 0};
    int row_bytes = 0;
    // Results are not checked one by one: a property that cannot be read leaves its zero, and a
    // missing pointer or missing bounds then surface below as an image without pixels.
    g_props->propGetPointer(image, kOfxImagePropData, 0, &data);
    g_props->propGetIntN(image, kOfxImagePropBounds, 4, bounds);
    g_props->propGetInt(image, kOfxImagePropRowBytes, 0, &row_bytes);
    p.data = data;
    p.bounds = OfxPixelRect{bounds[0], bounds[1], bounds[2], bounds[3]};
    p.row_bytes = row_bytes;
    const std::string depth = string_prop(image, kOfxImageEffectPropPixelDepth);
    const std::string components = string_prop(image, kOfxImageEffectPropComponents);
    if (depth == kOfxBitDepthByte) {
        p.kind = SampleKind::UINT8;
    } else if (depth == kOfxBitDepthShort) {
        p.kind = SampleKind::UINT16;
    } else if (depth == kOfxBitDepthFloat) {
        p.kind = SampleKind::FLOAT;
    } else {
        problem = std::string("the ") + clip + " image's depth " + (depth.empty() ? "(none)" : depth) +
                  " is not taken: 8-bit, 16-bit or 32-bit float";
    }
    if (components == kOfxImageComponentRGBA) {
        p.channels = 4;
    } else if (components == kOfxImageComponentRGB) {
        p.channels = 3;
    } else if (problem.empty()) {
        // Reached only while no problem is set, so an image with both a bad depth and bad
        // components is reported for its depth.
        problem = std::string("the ") + clip + " image's components " + (components.empty() ? "(none)" : components) +
                  " are not taken: RGBA or RGB";
    }
    // Opaque, unpremultiplied and unstated all count as not premultiplied.
    p.premultiplied = string_prop(image, kOfxImageEffectPropPreMultiplication) == kOfxImagePreMultiplied;
    if (problem.empty() && (data == nullptr || p.bounds.empty())) {
        problem = std::string("the ") + clip + " image holds no pixels";
    }
    return p;
}

// A render scale as num/den of full resolution: 1/N exactly where it is one.
void scale_fraction(double scale, A_long& num, A_u_long& den) {
    num = 1;
    den = 1;
    // Written as a negation so that NaN is caught along with zero and negative scales. These, and
    // scales of 1 or more, give 1/1.
    if (!(scale > 0) || scale >= 1) {
        return;
    }
    const double inverse = 1.0 / scale;
    // The tolerance absorbs a host's rounding: 0.3333333 has the inverse 3.0000003 and is taken as
    // 1/3.
    if (std::fabs(inverse - std::round(inverse)) < 1e-6) {
        den = static_cast<A_u_long>(std::lround(inverse));
        return;
    }
    // Other scales become a count of 4096ths, not reduced: 0.75 gives 3072/4096.
    num = static_cast<A_long>(std::lround(scale * 4096));
    den = 4096;
}

OfxStatus render(OfxImageEffectHandle effect, OfxPropertySetHandle in_args) {
    const InstanceData* inst = instance_data(effect);
    if (inst == nullptr) {
        return kOfxStatFailed;
    }
    OfxTime time = 0;
    // These starting values stay in force where the host leaves a property out.
    double scale[2] = {1, 1};
    int window[4] = {0, 0, 0, 0};
    g_props->propGetDouble(in_args, kOfxPropTime, 0, &time);
    g_props->propGetDoubleN(in_args, kOfxImageEffectPropRenderScale, 2, scale);
    g_props->propGetIntN(in_args, kOfxImageEffectPropRenderWindow, 4, window);

    // Tested before anything is fetched, so an empty request succeeds without raising a message on
    // the instance.
    if (window[2] <= window[0] || window[3] <= window[1]) {
        return kOfxStatOK;  // no pixels asked for
    }
    // Each failure from here on goes through this helper, which posts the reason on the instance
    // and passes the status back for the return.
    auto fail = [&](OfxStatus status, const std::string& why) {
        message(effect, kOfxMessageError, std::string(kEffectDisplayName) + ": " + why);
        return status;
    };

    OfxParamValues values;
    if (fetch_values(*inst, time, values) != kOfxStatOK) {
        return fail(kOfxStatFailed, "the parameters could not be read");
    }
    OfxRectD rod{};
    if (g_effects->clipGetRegionOfDefinition(inst->source, time, &rod) != kOfxStatOK) {
        return fail(kOfxStatFailed, "the Source clip has no region of definition");
    }
    // The three holders outlive the job below, whose pixel records point into the images they
    // keep. Releasing one before render_ofx_frame() has returned would leave those pointers
    // dangling.
    HeldImage source;
    HeldImage output;
    HeldImage noise;
    if (g_effects->clipGetImage(inst->source, time, nullptr, &source.props) != kOfxStatOK || source.props == nullptr) {
        return fail(kOfxStatFailed, "no Source image at this time");
    }
    if (g_effects->clipGetImage(inst->output, time, nullptr, &output.props) != kOfxStatOK || output.props == nullptr) {
        return fail(kOfxStatFailed, "no Output image at this time");
    }
    std::string problem;
    OfxRenderJob job;
    job.source = pixels_of(source.props, kSourceClip, problem);
    job.output = pixels_of(output.props, kOutputClip, problem);
    // Checked once for both images, before the depth comparison, which means something only when
    // both kinds were recognised.
    if (!problem.empty()) {
        return fail(kOfxStatErrImageFormat, problem);
    }
    if (job.source.kind != job.output.kind) {
        return fail(kOfxStatErrImageFormat, "the Source and Output images differ in depth");
    }
    // Declared outside the block because the job keeps its address until the frame is rendered.
    OfxPixels noise_pixels;
    if (inst->noise_layer != nullptr) {
        int connected = 0;
        OfxPropertySetHandle clip_props = nullptr;
        g_effects->clipGetPropertySet(inst->noise_layer, &clip_props);
        g_props->propGetInt(clip_props, kOfxImageClipPropConnected, 0, &connected);
        // A noise clip that is unconnected or yields no image is no error: the job simply gets no
        // noise layer. Once there is an image, it must pass the same checks as the source.
        if (connected != 0 && g_effects->clipGetImage(inst->noise_layer, time, nullptr, &noise.props) == kOfxStatOK &&
            noise.props != nullptr) {
            noise_pixels = pixels_of(noise.props, kNoiseLayerClip, problem);
            if (!problem.empty()) {
                return fail(kOfxStatErrImageFormat, problem);
            }
            if (noise_pixels.kind != job.source.kind) {
                return fail(kOfxStatErrImageFormat, "the Noise Layer and Source images differ in depth");
            }
            job.noise_layer = &noise_pixels;
        }
    }

    // The frame: the source's region at the render scale.
    job.frame = OfxPixelRect{static_cast<int>(std::floor(rod.x1 * scale[0])), static_cast<int>(std::floor(rod.y1 * scale[1])),
                             static_cast<int>(std::ceil(rod.x2 * scale[0])), static_cast<int>(std::ceil(rod.y2 * scale[1]))};
    // The frame above rounds outwards, so a region from 0 to 1001 at scale 0.5 ends at pixel 501.
    // The window needs no scaling, as the host gives it in pixels at the render scale.
    job.window = OfxPixelRect{window[0], window[1], window[2], window[3]};
    A_long num = 1;
    A_u_long den = 1;
    // Only the horizontal scale goes into the fraction; a vertical scale that differs has to show
    // up in the size comparison below.
    scale_fraction(scale[0], num, den);
    // The shape carries the full-resolution size and the fraction apart: a 1920 × 1080 region at
    // half scale is passed as 1920, 1080, 1, 2.
    job.shape = FrameShape{static_cast<int>(std::lround(rod.x2 - rod.x1)), static_cast<int>(std::lround(rod.y2 - rod.y1)),
                           num, den};
    if (job.shape.width() != job.frame.width() || job.shape.height() != job.frame.height()) {
        // A scale the effect's draft sizes do not meet exactly: the frame as the host made it.
        job.shape = FrameShape{job.frame.width(), job.frame.height()};
    }
    // Rounds to a whole frame, so time 12.6 counts as 13, and keeps the number within a million
    // either way.
    job.frame_number = std::clamp(std::round(time), -1e6, 1e6);
    // Takes the unscaled region, because the Center is wanted in full-resolution pixels. The top
    // edge is y2, as canonical y points up.
    job.values = ofx_effect_values(declarations().specs, values, OfxFrameEdges{rod.x1, rod.y2}, problem);
    // Earlier problems have already returned, so any text here comes from the conversion of the
    // values.
    if (!problem.empty()) {
        return fail(kOfxStatFailed, problem);
    }
    try {
        // An empty text means success; anything else is the reason for the failure.
        const std::string why = render_ofx_frame(pool(), job, memory_cap());
        if (!why.empty()) {
            // The status is chosen by the word "memory" in the reason, so rewording such a message
            // without it would turn a memory error into a general failure.
            const bool memory = why.find("memory") != std::string::npos;
            return fail(memory ? kOfxStatErrMemory : kOfxStatFailed, why);
        }
    } catch (const std::bad_alloc&) {
        // Caught here rather than left to main_entry(), which would return the same status but
        // post no message.
        return fail(kOfxStatErrMemory, "out of memory");
    } catch (const std::exception& e) {
        return fail(kOfxStatFailed, e.what());
    }
    // Done only after a success, to remove what an earlier failed render left on the instance.
    clear_message(effect);
    return kOfxStatOK;
}

// --- the entry point ------------------------------------------------------------------------------

OfxStatus load() {
    // The host has to have called set_host() before this action.
    if (g_host == nullptr) {
        return kOfxStatErrMissingHostFeature;
    }
    g_props = static_cast<const OfxPropertySuiteV1*>(g_host->fetchSuite(g_host->host, kOfxPropertySuite, 1));
    g_effects = static_cast<const OfxImageEffectSuiteV1*>(g_host->fetchSuite(g_host->host, kOfxImageEffectSuite, 1));
    g_params = static_cast<const OfxParameterSuiteV1*>(g_host->fetchSuite(g_host->host, kOfxParameterSuite, 1));
    // Both versions are requested: message() prefers the persistent one, while the memory warning
    // in create_instance() goes through version 1.
    g_message_v2 = static_cast<const OfxMessageSuiteV2*>(g_host->fetchSuite(g_host->host, kOfxMessageSuite, 2));
    g_message_v1 = static_cast<const OfxMessageSuiteV1*>(g_host->fetchSuite(g_host->host, kOfxMessageSuite, 1));
    g_interact = static_cast<const OfxInteractSuiteV1*>(g_host->fetchSuite(g_host->host, kOfxInteractSuite, 1));
    g_draw = static_cast<const OfxDrawSuiteV1*>(g_host->fetchSuite(g_host->host, kOfxDrawSuite, 1));
    // Must precede the first use of the declarations, so that a host without the basics is turned
    // away before a session is started.
    if (g_props == nullptr || g_effects == nullptr || g_params == nullptr) {
        return kOfxStatErrMissingHostFeature;
    }
    // Builds the declarations now, so that an effect that cannot start is reported at load and
    // later actions find the result ready.
    return declarations().failure.empty() ? kOfxStatOK : kOfxStatFailed;
}

OfxStatus main_entry(const char* action, const void* handle, OfxPropertySetHandle in_args,
                     OfxPropertySetHandle out_args) {
    try {
        // The C interface passes each handle as a const pointer to void; the effect handle is the
        // same pointer with its type restored.
        auto* effect = static_cast<OfxImageEffectHandle>(const_cast<void*>(handle));
        // A null action becomes an empty string, matches nothing below and gets the default reply.
        const std::string a = action != nullptr ? action : "";
        if (a == kOfxActionLoad) return load();
        // Nothing is torn down here: the pool and the declaring session are function statics,
        // which live until the library itself goes.
        if (a == kOfxActionUnload) return kOfxStatOK;
        if (a == kOfxActionDescribe) return describe(effect);
        if (a == kOfxImageEffectActionDescribeInContext) return describe_in_context(effect, in_args);
        if (a == kOfxActionCreateInstance) return create_instance(effect);
        if (a == kOfxActionDestroyInstance) return destroy_instance(effect);
        if (a == kOfxActionInstanceChanged) return instance_changed(effect, in_args);
        if (a == kOfxImageEffectActionGetRegionOfDefinition) return region_of_definition(effect, in_args, out_args);
        if (a == kOfxImageEffectActionGetRegionsOfInterest) return regions_of_interest(effect, in_args, out_args);
        if (a == kOfxImageEffectActionGetClipPreferences) return clip_preferences(effect, out_args);
        if (a == kOfxImageEffectActionIsIdentity) return is_identity(effect, in_args, out_args);
        if (a == kOfxImageEffectActionRender) return render(effect, in_args);
        return kOfxStatReplyDefault;
    } catch (const std::bad_alloc&) {
        return kOfxStatErrMemory;
    } catch (...) {
        return kOfxStatFailed;
    }
}

// Only stores the pointer; fetching suites is left to load().
void set_host(OfxHost* host) { g_host = host; }

// The fields are the interface's name and version, the identifier, the plug-in's major and minor
// version, and the two entry points. The host gets this object's address, so it must be static.
OfxPlugin g_plugin = {kOfxImageEffectPluginApi, 1, kPluginId, 1, 1, set_host, main_entry};

}  // namespace

// --- the overlay ------------------------------------------------------------------------------------

namespace {

// The pen's hold on the crosshair, per overlay.
struct OverlayData {
    // Set by a pen-down within reach of the crosshair and cleared by the pen-up; motion counts
    // only while it is set.
    bool dragging = false;
    // The pen position handled last, from which the next movement is measured.
    OfxPointD last{0, 0};
};

OfxPropertySetHandle interact_props(const void* handle) {
    OfxPropertySetHandle props = nullptr;
    // A missing interact suite and a failed lookup both give null, so each caller has one case to
    // test.
    if (g_interact == nullptr ||
        g_interact->interactGetPropertySet(static_cast<OfxInteractHandle>(const_cast<void*>(handle)), &props) != kOfxStatOK) {
        return nullptr;
    }
    return props;
}

OverlayData* overlay_data(OfxPropertySetHandle props) {
    void* data = nullptr;
    // Accepts null properties, so it can be fed straight from interact_props(). The overlay keeps
    // the ownership.
    if (props == nullptr || g_props->propGetPointer(props, kOfxPropInstanceData, 0, &data) != kOfxStatOK) {
        return nullptr;
    }
    return static_cast<OverlayData*>(data);
}

const InstanceData* overlay_instance(OfxPropertySetHandle in_args) {
    void* effect = nullptr;
    // The overlay's arguments name the effect instance it belongs to. This leads to the data made
    // by create_instance(), not to the overlay's own.
    if (in_args == nullptr || g_props->propGetPointer(in_args, kOfxPropEffectInstance, 0, &effect) != kOfxStatOK) {
        return nullptr;
    }
    return instance_data(static_cast<OfxImageEffectHandle>(effect));
}

bool center_at(const InstanceData& inst, OfxTime time, OfxPointD& c) {
    // The position is in canonical coordinates, the same as the pen's, so the two compare
    // directly.
    return inst.center != nullptr && g_params->paramGetValueAtTime(inst.center, time, &c.x, &c.y) == kOfxStatOK;
}

OfxStatus overlay_draw(OfxPropertySetHandle in_args) {
    const InstanceData* inst = overlay_instance(in_args);
    if (inst == nullptr) {
        return kOfxStatReplyDefault;
    }
    void* context = nullptr;
    if (g_draw == nullptr || g_props->propGetPointer(in_args, kOfxInteractPropDrawContext, 0, &context) != kOfxStatOK) {
        // A null context selects the OpenGL path below, whether the suite or the context is what
        // is missing.
        context = nullptr;
    }
    OfxTime time = 0;
    double pixel[2] = {1, 1};
    g_props->propGetDouble(in_args, kOfxPropTime, 0, &time);
    g_props->propGetDoubleN(in_args, kOfxInteractPropPixelScale, 2, pixel);
    OfxPointD c{};
    if (!center_at(*inst, time, c)) {
        return kOfxStatReplyDefault;
    }
    // The pixel scale is the size of a screen pixel in canonical units, so the arms keep their
    // length on screen at any zoom: at 0.5 each arm is 6 units long.
    const double ax = kCrossArm * pixel[0];
    const double ay = kCrossArm * pixel[1];
    // Each pair is one line, horizontal then vertical. Both drawing paths depend on this pairing.
    const OfxPointD lines[4] = {{c.x - ax, c.y}, {c.x + ax, c.y}, {c.x, c.y - ay}, {c.x, c.y + ay}};
    if (context != nullptr) {
        auto* draw_context = static_cast<OfxDrawContextHandle>(context);
        // White remains in force if the host does not supply its standard overlay colour.
        OfxRGBAColourF colour{1, 1, 1, 1};
        g_draw->getColour(draw_context, kOfxStandardColourOverlayActive, &colour);
        g_draw->setColour(draw_context, &colour);
        g_draw->setLineWidth(draw_context, 1.5f);
        g_draw->draw(draw_context, kOfxDrawPrimitiveLines, lines, 4);
        return kOfxStatOK;
    }
    // No Draw Suite: the host's OpenGL context is current during the draw.
    const double xy[8] = {lines[0].x, lines[0].y, lines[1].x, lines[1].y, lines[2].x, lines[2].y, lines[3].x, lines[3].y};
    const float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // Without OpenGL nothing was drawn, and the default reply says so.
    return draw_gl_lines(xy, 4, colour, 1.5f) ? kOfxStatOK : kOfxStatReplyDefault;
}

OfxStatus overlay_pen(const std::string& action, const void* handle, OfxPropertySetHandle in_args) {
    const InstanceData* inst = overlay_instance(in_args);
    OverlayData* data = overlay_data(interact_props(handle));
    // There is no drag state until the overlay's create action has run, so the pen is left to the
    // host.
    if (inst == nullptr || data == nullptr) {
        return kOfxStatReplyDefault;
    }
    OfxTime time = 0;
    double pixel[2] = {1, 1};
    OfxPointD pen{};
    g_props->propGetDouble(in_args, kOfxPropTime, 0, &time);
    g_props->propGetDoubleN(in_args, kOfxInteractPropPixelScale, 2, pixel);
    // Fills x and y together, which lie side by side in OfxPointD.
    g_props->propGetDoubleN(in_args, kOfxInteractPropPenPosition, 2, &pen.x);
    if (action == kOfxInteractActionPenDown) {
        OfxPointD c{};
        // The reach is a square, not a circle: each axis is tested alone against 12 screen pixels,
        // or 24 units at a pixel scale of 2.
        if (!center_at(*inst, time, c) || std::fabs(pen.x - c.x) > kCrossArm * pixel[0] ||
            std::fabs(pen.y - c.y) > kCrossArm * pixel[1]) {
            // The default reply leaves the pen free for the host or another overlay.
            return kOfxStatReplyDefault;
        }
        data->dragging = true;
        data->last = pen;
        return kOfxStatOK;
    }
    // Motion and release are ignored unless this overlay took the pen down.
    if (!data->dragging) {
        return kOfxStatReplyDefault;
    }
    if (action == kOfxInteractActionPenUp) {
        // Only ends the hold; the code below still applies the movement up to the point of
        // release.
        data->dragging = false;
    }
    OfxPointD c{};
    // A pen that has not moved sets nothing, which avoids needless parameter changes on a plain
    // click.
    if (center_at(*inst, time, c) && (pen.x != data->last.x || pen.y != data->last.y)) {
        // Adds the pen's movement to the current value instead of jumping to the pen. A Center at
        // x = 100 grabbed at 105 and dragged to 115 ends at 110, so the grip offset is kept.
        g_params->paramSetValue(inst->center, c.x + (pen.x - data->last.x), c.y + (pen.y - data->last.y));
        if (g_interact != nullptr) {
            g_interact->interactRedraw(static_cast<OfxInteractHandle>(const_cast<void*>(handle)));
        }
    }
    // Moves on at each event; otherwise the next one would count this movement again.
    data->last = pen;
    return kOfxStatOK;
}

}  // namespace

OfxStatus overlay_main(const char* action, const void* handle, OfxPropertySetHandle in_args, OfxPropertySetHandle) {
    try {
        const std::string a = action != nullptr ? action : "";
        if (a == kOfxActionDescribe) {
            return kOfxStatOK;
        }
        if (a == kOfxActionCreateInstance) {
            OfxPropertySetHandle props = interact_props(handle);
            if (props == nullptr) {
                return kOfxStatFailed;
            }
            auto data = std::make_unique<OverlayData>();
            // The property becomes the owner, and the destroy branch below frees the data.
            g_props->propSetPointer(props, kOfxPropInstanceData, 0, data.release());
            return kOfxStatOK;
        }
        if (a == kOfxActionDestroyInstance) {
            OfxPropertySetHandle props = interact_props(handle);
            // The lookup gives null for missing properties or data, and deleting null does
            // nothing.
            delete overlay_data(props);
            if (props != nullptr) {
                // Cleared so that a late pen event finds no data instead of freed memory.
                g_props->propSetPointer(props, kOfxPropInstanceData, 0, nullptr);
            }
            return kOfxStatOK;
        }
        if (a == kOfxInteractActionDraw) {
            return overlay_draw(in_args);
        }
        if (a == kOfxInteractActionPenDown || a == kOfxInteractActionPenMotion || a == kOfxInteractActionPenUp) {
            // One handler serves all three pen actions because they share the drag state; it tells
            // them apart by the action's name.
            return overlay_pen(a, handle, in_args);
        }
        return kOfxStatReplyDefault;
    } catch (...) {
        // The host calls this function directly, not through main_entry(), so it needs its own
        // barrier against exceptions.
        return kOfxStatFailed;
    }
}

QEL_OFX_EXPORT int OfxGetNumberOfPlugins(void) { return 1; }

// The host must not free the result, which is a static object; an index other than 0 gives null.
QEL_OFX_EXPORT OfxPlugin* OfxGetPlugin(int nth) { return nth == 0 ? &g_plugin : nullptr; }
