// The host record: construction of the in-data it hands to the effect,
// parameter values, fault plans, call records and counters.
#include <atomic>
#include <cmath>
#include <cstring>

#include "hostapi/param_indices.h"
#include "minihost/host_state.h"

namespace minihost {

namespace {
std::atomic<Host*> g_current{nullptr};

PF_Fixed to_fixed(double value) { return static_cast<PF_Fixed>(std::llround(value * 65536.0)); }

// Identifiers under which the effect declares each index.
A_long param_id(int index) {
    if (index == PARAM_REPEAT_BORDER) {
        return 26;
    }
    return index < PARAM_REPEAT_BORDER ? index : index - 1;
}
}  // namespace

namespace detail {

HostMutex& host_mutex() {
    static HostMutex mutex;
    return mutex;
}

Outcome begin_call(Host& host, Call call) {
    const int kind = static_cast<int>(call);
    ++host.counts[kind];
    for (auto it = host.faults.begin(); it != host.faults.end(); ++it) {
        if (it->call == call && it->at == host.counts[kind]) {
            Outcome outcome{true, it->mode, it->code};
            host.faults.erase(it);
            return outcome;
        }
    }
    return Outcome{};
}

void record(Host& host, Call call, int64_t arg, std::string text, int32_t result) {
    if (host.record_calls) {
        host.calls.push_back(CallRecord{call, arg, std::move(text), result});
    }
}

}  // namespace detail

Host* current_host() { return g_current.load(); }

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

Host::Host() : holdings(std::make_unique<Holdings>()) {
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
    in_data.width = 0;
    in_data.height = 0;
    in_data.downsample_x = PF_RationalScale{1, 1};
    in_data.downsample_y = PF_RationalScale{1, 1};
    in_data.pixel_aspect_ratio = PF_RationalScale{1, 1};
    in_data.extent_hint = PF_Rect{0, 0, 0, 0};
    in_data.pica_basicP = &basic_suite;

    detail::HostLock lock(detail::host_mutex());
    g_current.store(this);
}

Host::~Host() {
    detail::HostLock lock(detail::host_mutex());
    Host* self = this;
    g_current.compare_exchange_strong(self, nullptr);
}

void Host::set_popup(int index, int value) {
    params[index].param_type = PF_Param_POPUP;
    params[index].u.pd.value = value;
}

void Host::set_slider(int index, int value) {
    params[index].param_type = PF_Param_SLIDER;
    params[index].u.sd.value = value;
}

void Host::set_checkbox(int index, bool on) {
    params[index].param_type = PF_Param_CHECKBOX;
    params[index].u.bd.value = on ? 1 : 0;
}

void Host::set_float(int index, double value) {
    params[index].param_type = PF_Param_FLOAT_SLIDER;
    params[index].u.fs_d.value = value;
}

void Host::set_fixed_percent(int index, double percent) {
    params[index].param_type = PF_Param_FIX_SLIDER;
    params[index].u.fd.value = to_fixed(percent);
}

void Host::set_angle(int index, double degrees) {
    params[index].param_type = PF_Param_ANGLE;
    params[index].u.ad.value = to_fixed(degrees);
}

void Host::set_point(int index, double x, double y) {
    params[index].param_type = PF_Param_POINT;
    params[index].u.td.x_value = to_fixed(x);
    params[index].u.td.y_value = to_fixed(y);
}

void Host::set_layer(int index, const World* world) {
    params[index].param_type = PF_Param_LAYER;
    layer_worlds[index] = world;
}

void Host::set_default_params() {
    for (int i = 0; i < PARAM_COUNT; ++i) {
        std::memset(&params[i], 0, sizeof(params[i]));
        params[i].uu.id = i == PARAM_INPUT ? 0 : param_id(i);
    }
    for (int group : {PARAM_OUTER_GROUP, PARAM_INNER_GROUP, PARAM_ELLIPSE_GROUP, PARAM_NOISE_GROUP}) {
        params[group].param_type = PF_Param_GROUP_START;
    }
    for (int end : {PARAM_OUTER_GROUP_END, PARAM_INNER_GROUP_END, PARAM_ELLIPSE_GROUP_END,
                    PARAM_NOISE_GROUP_END}) {
        params[end].param_type = PF_Param_GROUP_END;
    }
    set_popup(PARAM_BLUR_TYPE, BLUR_ZOOM);
    set_point(PARAM_CENTER, in_data.width * 0.5, in_data.height * 0.5);
    set_slider(PARAM_OUTER_STRENGTH, 0);
    set_slider(PARAM_OUTER_EDGE_FADE, 0);
    set_slider(PARAM_INNER_STRENGTH, 0);
    set_slider(PARAM_INNER_EDGE_FADE, 0);
    set_checkbox(PARAM_REPEAT_BORDER, true);
    set_float(PARAM_ELLIPSE_RATIO, 1.0);
    set_angle(PARAM_ELLIPSE_ANGLE, 0.0);
    set_float(PARAM_QUALITY, 5.0);
    set_float(PARAM_BRIGHTNESS_GAIN, 1.0);
    set_fixed_percent(PARAM_SIZE_VARIATION, 0.0);
    set_fixed_percent(PARAM_NOISE_VARIATION, 0.0);
    set_popup(PARAM_NOISE_TYPE, NOISE_SMOOTH);
    set_layer(PARAM_NOISE_LAYER, nullptr);
    set_slider(PARAM_NOISE_SEED, 1);
    set_angle(PARAM_NOISE_OFFSET, 0.0);
    set_float(PARAM_NOISE_THICKNESS, 10.0);
}

void Host::set_frame(int width, int height, A_long downsample_num, A_u_long downsample_den) {
    in_data.width = width;
    in_data.height = height;
    in_data.extent_hint = PF_Rect{0, 0, width, height};
    in_data.downsample_x = PF_RationalScale{downsample_num, downsample_den};
    in_data.downsample_y = PF_RationalScale{downsample_num, downsample_den};
}

void Host::fail_nth(Call call, int n, FailMode mode, PF_Err code) {
    detail::HostLock lock(detail::host_mutex());
    faults.push_back(Fault{call, counts[static_cast<int>(call)] + n, mode, code});
}

void Host::clear_faults() {
    detail::HostLock lock(detail::host_mutex());
    faults.clear();
}

int64_t Host::call_count(Call call) const {
    detail::HostLock lock(detail::host_mutex());
    return counts[static_cast<int>(call)];
}

Counters Host::counters() const {
    detail::HostLock lock(detail::host_mutex());
    return live;
}

Counters left_by_refused_release(Call call) {
    Counters c;
    switch (call) {
        case Call::CHECKIN_PARAM: c.checked_out_params = 1; break;
        case Call::DISPOSE_HANDLE: c.live_handles = 1; break;
        case Call::UNLOCK_HANDLE: c.locked_handles = 1; break;
        case Call::RELEASE_SUITE: c.acquired_suites = 1; break;
        case Call::DISPOSE_STREAM: c.live_streams = 1; break;
        case Call::DISPOSE_EFFECT: c.live_effect_refs = 1; break;
        default: break;
    }
    return c;
}

}  // namespace minihost
