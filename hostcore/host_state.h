// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// What the host's suites and callbacks share: the objects it hands out, and
// the steps every call takes (ask the hook whether it fails, tell the hook
// what it did).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "hostcore/host.h"
#include "hostcore/large_pages.h"

namespace hostcore {

// A handle is the address of `data`: PF_Handle is a pointer to the pointer.
struct HandleCell {
    void* data = nullptr;
    uint64_t size = 0;
    int locks = 0;
    std::unique_ptr<uint8_t, ReleaseBytes> bytes;
};
struct EffectCell {
    AEGP_PluginID plugin_id = 0;
};
struct StreamCell {
    PF_ParamIndex index = 0;
};

struct Host::State {
    std::map<PF_Handle, std::unique_ptr<HandleCell>> handles;
    std::map<AEGP_EffectRefH, std::unique_ptr<EffectCell>> effects;
    std::map<AEGP_StreamRefH, std::unique_ptr<StreamCell>> streams;
    std::map<A_long, PF_ParamIndex> tokens;     // check-out token -> parameter index
    std::map<std::string, int64_t> suites_held;  // "name/version" -> acquisitions not yet released
    A_long next_token = 1;
    int64_t lost_locks = 0;  // locks of handles disposed while locked
    uint64_t live_handle_bytes = 0;       // the sizes of the handles held
    uint64_t largest_refused_request = 0;  // beyond max_total_handle_bytes
};

namespace detail {

// How a call goes: asks the hook, if any, whether the call is to fail.
inline CallFailure begin_call(Host& host, Call call) {
    return host.hook.before ? host.hook.before(call) : CallFailure{};
}

// Tells the hook, if any, what the call did; `text` is formed only then.
template <typename Text>
void end_call(Host& host, Call call, int64_t arg, Text&& text, int32_t result, bool misuse = false) {
    if (host.hook.after) {
        host.hook.after(CallRecord{call, arg, std::string(text()), result, misuse});
    }
}

inline const char* no_text() { return ""; }

bool is_host(const Host& host, PF_ProgPtr effect_ref);

// The suites the basic suite hands out.
const void* find_suite(const std::string& name, int32_t version);
extern const PF_HandleSuite2 kHandleSuite;

// Callbacks of in_data and of the smart commands.
PF_Err checkout_param(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long what_time, A_long time_step,
                      A_u_long time_scale, PF_ParamDef* param);
PF_Err checkin_param(PF_ProgPtr effect_ref, PF_ParamDef* param);
PF_Err add_param(PF_ProgPtr effect_ref, PF_ParamIndex index, PF_ParamDef* def);
PF_Err copy_world(PF_ProgPtr effect_ref, PF_EffectWorld* src, PF_EffectWorld* dst, PF_Rect* src_r,
                  PF_Rect* dst_r);
A_char* ansi_strcpy(A_char* dest, const A_char* src);
PF_Err checkout_layer(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long checkout_id, const PF_RenderRequest* req,
                      A_long what_time, A_long time_step, A_u_long time_scale, PF_CheckoutResult* checkout_result);
PF_Err checkout_layer_pixels(PF_ProgPtr effect_ref, A_long checkout_id, PF_EffectWorld** pixels);
PF_Err checkin_layer_pixels(PF_ProgPtr effect_ref, A_long checkout_id);
PF_Err checkout_output(PF_ProgPtr effect_ref, PF_EffectWorld** output);

SPErr acquire_suite(const char* name, int32_t version, const void** suite);
SPErr release_suite(const char* name, int32_t version);

}  // namespace detail
}  // namespace hostcore
