// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// A plain host for the effect: it drives the plug-in through its entry point
// as a compositing host does, and serves every callback and suite the
// effect uses. It learns the parameters from what the effect declares at
// parameter setup, hands out their values, worlds and real memory, and keeps
// track of what the effect holds so that nothing is lost. It knows nothing
// of this effect beyond those declarations.
//
// A test layer may watch every call through `hook`: it is told of each call
// before it runs (and may make it fail) and after (with its arguments and
// result). Without a hook the host does no more than a host must.
//
// Suite functions carry no context, so they reach the host through the
// "current host": during a command the one that sends it on this thread,
// else the last one constructed that still lives. Hosts may send commands
// on several threads at once, one thread per host at a time; the effect's
// calls are expected on the thread that sends the command.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "hostapi/pf_entry.h"
#include "hostcore/world.h"

namespace hostcore {

// Every kind of host call the effect can make.
enum class Call : int {
    ACQUIRE_SUITE,
    RELEASE_SUITE,
    ANSI_SPRINTF,
    REGISTER_WITH_AEGP,
    GET_EFFECT_LAYER,
    GET_NEW_EFFECT_FOR_EFFECT,
    GET_NEW_EFFECT_STREAM_BY_INDEX,
    DISPOSE_STREAM,
    SET_DYNAMIC_STREAM_FLAG,
    DISPOSE_EFFECT,
    NEW_HANDLE,
    LOCK_HANDLE,
    UNLOCK_HANDLE,
    DISPOSE_HANDLE,
    CHECKOUT_PARAM,
    CHECKIN_PARAM,
    ADD_PARAM,
    COPY_WORLD,
    STRCPY,
    CHECKOUT_LAYER,
    CHECKOUT_LAYER_PIXELS,
    CHECKOUT_OUTPUT,
    COUNT,
};
const char* call_name(Call call);

// How a call fails when it is made to: with an error code (calls that
// return one), or by giving nothing back (a null suite, handle, locked
// pointer, layer, effect or stream reference, or world) while reporting
// success.
enum class FailMode { ERROR_CODE, NULL_RESULT };

struct CallFailure {
    bool fail = false;
    FailMode mode = FailMode::ERROR_CODE;
    PF_Err code = PF_Err_NONE;
    // The error the call reports: the code in ERROR_CODE mode, else 0.
    PF_Err error() const { return fail && mode == FailMode::ERROR_CODE ? code : PF_Err_NONE; }
};

struct CallRecord {
    Call call;
    int64_t arg = 0;   // parameter index, suite version, handle size, flag value...
    std::string text;  // suite name, registration name, formatted text...
    int32_t result = 0;
    // The host refused the call as misuse: a handle, reference or suite that
    // is not held, an unlock without lock, a record checked in twice, a
    // foreign effect_ref.
    bool misuse = false;
};

struct CallHook {
    std::function<CallFailure(Call)> before;
    std::function<void(const CallRecord&)> after;
};

// What the effect holds of the host right now.
struct Holdings {
    int64_t handles = 0;
    int64_t locked_handles = 0;  // a handle disposed while locked stays counted: the lock never came back
    int64_t suites = 0;
    int64_t params = 0;  // checked-out parameter records
    int64_t effect_refs = 0;
    int64_t streams = 0;
};

struct Host {
    Host();
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // The records handed to the effect. `in_data.effect_ref` identifies this host.
    PF_InData in_data{};
    PF_OutData out_data{};
    PF_UtilCallbacks utils{};
    SPBasicSuite basic_suite{};

    // The effect to drive: the linked-in entryPointFunc or one found in a
    // loaded module. Commands return PF_Err_INVALID_CALLBACK while it is unset.
    PF_EntryPointFunc entry = nullptr;

    // --- parameters -----------------------------------------------------------
    // What add_param received at the last parameter setup, in order: the
    // declaration of index i + 1 is declared[i].
    std::vector<PF_ParamDef> declared;
    // The values checkout_param hands out, by index (0 is the input layer):
    // each parameter's declaration with its current value.
    std::vector<PF_ParamDef> params;
    // The worlds that layer parameters hand out, by index; none: no layer.
    std::vector<const World*> layers;
    // Every parameter at its declared default, as a newly applied effect on
    // a layer of in_data.width × in_data.height (a point's default is a
    // percentage of the layer, handed out at the frame's resolution).
    void reset_params();
    // Values in the host's encodings; points in pixels at the frame's
    // resolution and angles in degrees, rounded to the nearest 1/65536. The
    // index must be declared.
    void set_popup(int index, int value);
    void set_slider(int index, int value);
    void set_checkbox(int index, bool on);
    void set_float(int index, double value);
    void set_fixed_percent(int index, double percent);
    void set_angle(int index, double degrees);
    void set_point(int index, double x, double y);
    void set_layer(int index, const World* world);

    // --- AEGP state -------------------------------------------------------------
    bool effect_on_layer = true;  // AEGP_GetEffectLayer yields a layer
    AEGP_PluginID plugin_id_to_assign = 42;
    std::map<int, bool> stream_hidden;  // by parameter index, as last set
    std::string last_sprintf;           // the ANSI suite's sprintf output, as last formatted

    // --- memory -----------------------------------------------------------------
    // host_new_handle gives no handle for more bytes than this (and never for
    // more than 2^40, which no host could supply either).
    uint64_t max_handle_bytes = UINT64_MAX;
    // ... nor one that would take the bytes of all live handles beyond this,
    // as a host with a memory cap refuses. The largest request refused for
    // it is kept for the message of whoever set the cap.
    uint64_t max_total_handle_bytes = UINT64_MAX;
    uint64_t largest_refused_request() const;
    uint64_t live_handle_bytes() const;
    // Byte written over new handle memory; -1 hands it out as it comes.
    int new_handle_fill = -1;

    // --- frame for the render commands ------------------------------------------
    void set_frame(int width, int height, A_long downsample_num = 1, A_u_long downsample_den = 1);
    World* smart_input = nullptr;   // handed out by checkout_layer_pixels
    World* smart_output = nullptr;  // handed out by checkout_output
    PF_CheckoutResult checkout_result{};  // what checkout_layer reports back
    PF_RenderRequest last_checkout_request{};

    // --- commands through the entry point ------------------------------------------
    PF_Err about();
    PF_Err global_setup();
    PF_Err params_setup();  // learns the declarations; the values stay until reset_params
    PF_Err update_params_ui();
    PF_Err smart_pre_render(const PF_RenderRequest& request, PF_PreRenderOutput& output);
    // The smart pre-render of a whole layer with nothing cropped, as a host
    // sends it before rendering `input` whole: the layer's checkout result
    // is the whole frame.
    PF_Err smart_pre_render_whole(const World& input);
    PF_Err smart_render(World& input, World& output, int bitdepth);
    PF_Err render(World& input, World& output);  // direct render; params[0] is the input
    PF_Err send(PF_Cmd cmd, PF_ParamDef* params_array[], PF_LayerDef* output, void* extra);

    // --- watching -----------------------------------------------------------------
    CallHook hook;
    Holdings held() const;

    // What the effect holds: handles, effect and stream references, check-out
    // tokens and suites; whatever is left is freed with the host.
    struct State;
    std::unique_ptr<State> state;
};

// The host that the suites and callbacks currently serve.
Host* current_host();

}  // namespace hostcore
