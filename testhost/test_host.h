// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// The host core with a test layer attached through its call hook: a log of
// every call, planned failures of chosen calls, and counts of what the
// effect holds, so that a test, the fault sweep or the fuzz target can fail
// any host call and prove that a command left nothing behind.
#pragma once

#include <cstdint>
#include <thread>
#include <vector>

#include "hostcore/host.h"

namespace testhost {

// What the effect holds of the host, and the calls the host refused as
// misuse (a handle, reference or suite that is not held, an unlock without
// lock, a record checked in twice, a foreign effect_ref, a call from a
// thread other than the one that sends the commands).
struct Counters {
    int64_t live_handles = 0;
    int64_t locked_handles = 0;
    int64_t acquired_suites = 0;
    int64_t checked_out_params = 0;
    int64_t live_effect_refs = 0;
    int64_t live_streams = 0;
    int64_t bad_calls = 0;
    bool all_zero() const { return *this == Counters{}; }
    bool operator==(const Counters&) const = default;
};

// What a refused release leaves counted by the host: the effect cannot give
// back what the host would not take (one record, handle, lock, suite, stream
// or effect reference; nothing for any other call).
Counters left_by_refused_release(hostcore::Call call);

struct TestHost : hostcore::Host {
    TestHost();

    // --- the call log ---------------------------------------------------------
    std::vector<hostcore::CallRecord> calls;
    bool record_calls = true;

    // --- planned failures -----------------------------------------------------
    struct Fault {
        hostcore::Call call;
        int64_t at;  // call count at which to fail
        hostcore::FailMode mode;
        PF_Err code;
    };
    // Fail the n-th (1-based) call of a kind, counted from now.
    void fail_nth(hostcore::Call call, int n, hostcore::FailMode mode, PF_Err code = PF_Err_OUT_OF_MEMORY);
    void clear_faults();
    bool faults_pending() const { return !faults.empty(); }

    // --- counts ------------------------------------------------------------------
    int64_t call_count(hostcore::Call call) const;  // calls of a kind since construction
    Counters counters() const;
    bool clean() const { return counters().all_zero(); }

    // Every parameter at its declared default. A host that has not yet
    // declared the parameters learns them first, as a host does when the
    // effect is applied; that parameter setup is not watched.
    void set_default_params();
    // Remove the basic suite from in_data (a host that carries none).
    void drop_basic_suite() { in_data.pica_basicP = nullptr; }

private:
    std::vector<Fault> faults;
    int64_t counts[static_cast<int>(hostcore::Call::COUNT)]{};
    int64_t bad_calls = 0;
    std::thread::id command_thread = std::this_thread::get_id();

    hostcore::CallFailure before(hostcore::Call call);
    void after(const hostcore::CallRecord& record);
};

}  // namespace testhost
