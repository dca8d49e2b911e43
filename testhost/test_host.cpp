// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "testhost/test_host.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace testhost {

using hostcore::Call;
using hostcore::CallFailure;
using hostcore::CallRecord;
using hostcore::FailMode;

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

TestHost::TestHost() {
    // A stage that reads memory it never wrote gets garbage rather than
    // convenient zeros.
    new_handle_fill = 0xCD;
    hook.before = [this](Call call) { return before(call); };
    hook.after = [this](const CallRecord& record) { after(record); };
}

CallFailure TestHost::before(Call call) {
    const int kind = static_cast<int>(call);
    ++counts[kind];
    for (auto it = faults.begin(); it != faults.end(); ++it) {
        if (it->call == call && it->at == counts[kind]) {
            const CallFailure failure{true, it->mode, it->code};
            faults.erase(it);
            return failure;
        }
    }
    return CallFailure{};
}

void TestHost::after(const CallRecord& record) {
    // The host keeps no lock: every call must come from the thread that
    // sends the commands.
    if (record.misuse || std::this_thread::get_id() != command_thread) {
        ++bad_calls;
    }
    if (record_calls) {
        calls.push_back(record);
    }
}

void TestHost::fail_nth(Call call, int n, FailMode mode, PF_Err code) {
    faults.push_back(Fault{call, counts[static_cast<int>(call)] + n, mode, code});
}

void TestHost::clear_faults() { faults.clear(); }

int64_t TestHost::call_count(Call call) const { return counts[static_cast<int>(call)]; }

Counters TestHost::counters() const {
    const hostcore::Holdings h = held();
    return Counters{h.handles, h.locked_handles, h.suites, h.params, h.effect_refs, h.streams, bad_calls};
}

void TestHost::set_default_params() {
    if (declared.empty()) {
        // Unwatched: the hook comes back however the command ends.
        struct Unwatched {
            TestHost& host;
            hostcore::CallHook watching = std::move(host.hook);
            ~Unwatched() { host.hook = std::move(watching); }
        } unwatched{*this};
        const PF_Err err = params_setup();
        if (err != PF_Err_NONE) {
            declared.clear();
            throw std::runtime_error("the effect's parameter setup failed with " + std::to_string(err));
        }
    }
    reset_params();
}

}  // namespace testhost
