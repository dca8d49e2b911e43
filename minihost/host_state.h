// What the minihost's suites and callbacks share: the lock over its
// bookkeeping, the objects it hands out, and the steps every call takes
// (count it, see whether a fault fires, record it).
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "minihost/large_pages.h"
#include "minihost/minihost.h"

namespace minihost {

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

struct Host::Holdings {
    std::map<PF_Handle, std::unique_ptr<HandleCell>> handles;
    std::map<AEGP_EffectRefH, std::unique_ptr<EffectCell>> effects;
    std::map<AEGP_StreamRefH, std::unique_ptr<StreamCell>> streams;
    std::map<A_long, PF_ParamIndex> tokens;  // check-out token -> parameter index
    A_long next_token = 1;
};

namespace detail {

// Standard C++ only: the win32 thread model of older MinGW libraries has no
// std::mutex, so fall back to a spin lock there.
#if defined(__GLIBCXX__) && !defined(_GLIBCXX_HAS_GTHREADS)
struct HostMutex {
    std::atomic_flag flag = ATOMIC_FLAG_INIT;
    void lock() {
        while (flag.test_and_set(std::memory_order_acquire)) {
        }
    }
    void unlock() { flag.clear(std::memory_order_release); }
};
#else
using HostMutex = std::mutex;
#endif

HostMutex& host_mutex();
using HostLock = std::lock_guard<HostMutex>;

// How one call goes: whether a fault fires, and with which mode and code.
struct Outcome {
    bool fail = false;
    FailMode mode = FailMode::ERROR_CODE;
    PF_Err code = PF_Err_NONE;
    // The error the call reports: the code in ERROR_CODE mode, else 0.
    PF_Err error() const { return fail && mode == FailMode::ERROR_CODE ? code : PF_Err_NONE; }
};

// Counts a call of `call` and takes the fault planned for it, if any.
Outcome begin_call(Host& host, Call call);
void record(Host& host, Call call, int64_t arg, std::string text, int32_t result);

// The suites the basic suite hands out.
const void* find_suite(const std::string& name, int32_t version);
extern const PF_HandleSuite2 kHandleSuite;

// Callbacks of in_data and of the smart commands.
PF_Err checkout_param(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long what_time,
                      A_long time_step, A_u_long time_scale, PF_ParamDef* param);
PF_Err checkin_param(PF_ProgPtr effect_ref, PF_ParamDef* param);
PF_Err add_param(PF_ProgPtr effect_ref, PF_ParamIndex index, PF_ParamDef* def);
PF_Err copy_world(PF_ProgPtr effect_ref, PF_EffectWorld* src, PF_EffectWorld* dst,
                  PF_Rect* src_r, PF_Rect* dst_r);
A_char* ansi_strcpy(A_char* dest, const A_char* src);
PF_Err checkout_layer(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long checkout_id,
                      const PF_RenderRequest* req, A_long what_time, A_long time_step,
                      A_u_long time_scale, PF_CheckoutResult* checkout_result);
PF_Err checkout_layer_pixels(PF_ProgPtr effect_ref, A_long checkout_id, PF_EffectWorld** pixels);
PF_Err checkin_layer_pixels(PF_ProgPtr effect_ref, A_long checkout_id);
PF_Err checkout_output(PF_ProgPtr effect_ref, PF_EffectWorld** output);

SPErr acquire_suite(const char* name, int32_t version, const void** suite);
SPErr release_suite(const char* name, int32_t version);

}  // namespace detail
}  // namespace minihost
