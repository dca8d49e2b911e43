// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// The host record: the in-data it hands to the effect, the current host,
// parameter values from the declarations, and what the effect holds.
#include <algorithm>
#include <mutex>
#include <vector>

#include "hostapi/fixed_point.h"
#include "hostcore/host_state.h"

namespace hostcore {

namespace {

// The hosts alive, oldest first. Hosts may live and send commands on
// several threads at once (one plug-in instance each): the host a thread is
// sending a command for is that thread's own; otherwise the newest live host
// serves.
std::mutex g_hosts_lock;
std::vector<Host*> g_hosts;
thread_local Host* t_sending = nullptr;

// A point's default is a percentage of the layer; like every point it is
// handed out in pixels at the frame's resolution.
PF_Fixed point_default(PF_Fixed percent, A_long layer_edge, const PF_RationalScale& downsample) {
    const double scale = static_cast<double>(downsample.num) / static_cast<double>(downsample.den);
    const double value = from_fixed(percent) / 100.0 * layer_edge * scale;
    return fits_fixed(value) ? to_fixed(value) : 0;
}

}  // namespace

Host* current_host() {
    if (t_sending != nullptr) {
        return t_sending;
    }
    const std::lock_guard<std::mutex> lock(g_hosts_lock);
    return g_hosts.empty() ? nullptr : g_hosts.back();
}

const char* call_name(Call call) {
    static const char* const kNames[] = {
        "ACQUIRE_SUITE",
        "RELEASE_SUITE",
        "ANSI_SPRINTF",
        "REGISTER_WITH_AEGP",
        "GET_EFFECT_LAYER",
        "GET_NEW_EFFECT_FOR_EFFECT",
        "GET_NEW_EFFECT_STREAM_BY_INDEX",
        "DISPOSE_STREAM",
        "SET_DYNAMIC_STREAM_FLAG",
        "DISPOSE_EFFECT",
        "NEW_HANDLE",
        "LOCK_HANDLE",
        "UNLOCK_HANDLE",
        "DISPOSE_HANDLE",
        "CHECKOUT_PARAM",
        "CHECKIN_PARAM",
        "ADD_PARAM",
        "COPY_WORLD",
        "STRCPY",
        "CHECKOUT_LAYER",
        "CHECKOUT_LAYER_PIXELS",
        "CHECKOUT_OUTPUT",
    };
    static_assert(sizeof(kNames) / sizeof(kNames[0]) == static_cast<int>(Call::COUNT));
    const int i = static_cast<int>(call);
    return i >= 0 && i < static_cast<int>(Call::COUNT) ? kNames[i] : "?";
}

namespace detail {
bool is_host(const Host& host, PF_ProgPtr effect_ref) { return effect_ref == &host; }
}  // namespace detail

Host::Host() : state(std::make_unique<State>()) {
    basic_suite.AcquireSuite = detail::acquire_suite;
    basic_suite.ReleaseSuite = detail::release_suite;
    utils.copy = detail::copy_world;
    utils.ansi.strcpy = detail::ansi_strcpy;

    in_data.inter.checkout_param = detail::checkout_param;
    in_data.inter.checkin_param = detail::checkin_param;
    in_data.inter.add_param = detail::add_param;
    in_data.utils = &utils;
    in_data.effect_ref = this;
    in_data.version_major = 13;
    in_data.version_minor = 28;
    in_data.current_time = 0;
    in_data.time_step = 1;
    in_data.total_time = 240;
    in_data.time_scale = 24;
    in_data.downsample_x = PF_RationalScale{1, 1};
    in_data.downsample_y = PF_RationalScale{1, 1};
    in_data.pixel_aspect_ratio = PF_RationalScale{1, 1};
    in_data.pica_basicP = &basic_suite;

    params.resize(1);
    params[0].param_type = PF_Param_LAYER;
    layers.resize(1);

    const std::lock_guard<std::mutex> lock(g_hosts_lock);
    g_hosts.push_back(this);
}

Host::~Host() {
    const std::lock_guard<std::mutex> lock(g_hosts_lock);
    g_hosts.erase(std::find(g_hosts.begin(), g_hosts.end(), this));
}

PF_Err Host::send(PF_Cmd cmd, PF_ParamDef* params_array[], PF_LayerDef* output, void* extra) {
    if (entry == nullptr) {
        return PF_Err_INVALID_CALLBACK;
    }
    // This host serves the command's calls, whichever host was made last.
    struct Serving {
        Host* saved = t_sending;
        explicit Serving(Host* host) { t_sending = host; }
        ~Serving() { t_sending = saved; }
    } serving(this);
    return entry(cmd, &in_data, &out_data, params_array, output, extra);
}

void Host::reset_params() {
    params.assign(declared.size() + 1, PF_ParamDef{});
    params[0].param_type = PF_Param_LAYER;
    layers.assign(params.size(), nullptr);
    for (size_t i = 0; i < declared.size(); ++i) {
        PF_ParamDef& p = params[i + 1];
        p = declared[i];
        PF_ParamDefUnion& u = p.u;
        switch (p.param_type) {
            case PF_Param_POPUP: u.pd.value = u.pd.dephault; break;
            case PF_Param_SLIDER: u.sd.value = u.sd.dephault; break;
            case PF_Param_FIX_SLIDER: u.fd.value = u.fd.dephault; break;
            case PF_Param_FLOAT_SLIDER: u.fs_d.value = u.fs_d.dephault; break;
            case PF_Param_ANGLE: u.ad.value = u.ad.dephault; break;
            case PF_Param_CHECKBOX: u.bd.value = u.bd.dephault; break;
            case PF_Param_POINT:
                u.td.x_value = point_default(u.td.x_dephault, in_data.width, in_data.downsample_x);
                u.td.y_value = point_default(u.td.y_dephault, in_data.height, in_data.downsample_y);
                break;
            case PF_Param_LAYER: u.ld = PF_LayerDef{}; break;  // no layer until one is chosen
            default: break;
        }
    }
}

void Host::set_popup(int index, int value) { params.at(static_cast<size_t>(index)).u.pd.value = value; }

void Host::set_slider(int index, int value) { params.at(static_cast<size_t>(index)).u.sd.value = value; }

void Host::set_checkbox(int index, bool on) { params.at(static_cast<size_t>(index)).u.bd.value = on ? 1 : 0; }

void Host::set_float(int index, double value) { params.at(static_cast<size_t>(index)).u.fs_d.value = value; }

void Host::set_fixed_percent(int index, double percent) {
    params.at(static_cast<size_t>(index)).u.fd.value = to_fixed(percent);
}

void Host::set_angle(int index, double degrees) {
    params.at(static_cast<size_t>(index)).u.ad.value = to_fixed(degrees);
}

void Host::set_point(int index, double x, double y) {
    PF_PointDef& point = params.at(static_cast<size_t>(index)).u.td;
    point.x_value = to_fixed(x);
    point.y_value = to_fixed(y);
}

void Host::set_layer(int index, const World* world) { layers.at(static_cast<size_t>(index)) = world; }

void Host::set_frame(int width, int height, A_long downsample_num, A_u_long downsample_den) {
    in_data.width = width;
    in_data.height = height;
    in_data.extent_hint = PF_Rect{0, 0, width, height};
    in_data.downsample_x = PF_RationalScale{downsample_num, downsample_den};
    in_data.downsample_y = PF_RationalScale{downsample_num, downsample_den};
}

uint64_t Host::largest_refused_request() const { return state->largest_refused_request; }

uint64_t Host::live_handle_bytes() const { return state->live_handle_bytes; }

Holdings Host::held() const {
    Holdings h;
    h.handles = static_cast<int64_t>(state->handles.size());
    h.locked_handles = state->lost_locks;
    for (const auto& [handle, cell] : state->handles) {
        h.locked_handles += cell->locks;
    }
    for (const auto& [key, count] : state->suites_held) {
        h.suites += count;
    }
    h.params = static_cast<int64_t>(state->tokens.size());
    h.effect_refs = static_cast<int64_t>(state->effects.size());
    h.streams = static_cast<int64_t>(state->streams.size());
    return h;
}

}  // namespace hostcore
