// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// Host memory through HostBuffer: allocate and lock together, unlock and
// dispose together, nothing held when the host gives no memory.
#include <gtest/gtest.h>

#include <stdexcept>

#include "hostapi/host_memory.h"
#include "testhost/test_host.h"

using hostcore::Call;
using hostcore::FailMode;
using Host = testhost::TestHost;

namespace {

TEST(HostMemory, BufferHoldsLockedMemoryUntilReleased) {
    Host host;
    HostBuffer<float> buffer;
    ASSERT_TRUE(buffer.allocate(&host.in_data, 1000));
    ASSERT_NE(buffer.data, nullptr);
    buffer.data[999] = 1.0f;
    EXPECT_EQ(host.counters().live_handles, 1);
    EXPECT_EQ(host.counters().locked_handles, 1);
    EXPECT_EQ(host.calls[1].arg, 4000);  // NEW_HANDLE of count × element size
    buffer.release();
    EXPECT_EQ(buffer.data, nullptr);
    EXPECT_EQ(buffer.handle, nullptr);
    buffer.release();  // a second release asks the host for nothing
    EXPECT_EQ(host.call_count(Call::DISPOSE_HANDLE), 1);
    EXPECT_TRUE(host.clean());
}

TEST(HostMemory, BufferReleasesWhenAnExceptionLeavesItsScope) {
    Host host;
    EXPECT_THROW(
        {
            HostBuffer<int32_t> buffer;
            ASSERT_TRUE(buffer.allocate(&host.in_data, 16));
            throw std::runtime_error("stage failed");
        },
        std::runtime_error);
    EXPECT_TRUE(host.clean());
}

TEST(HostMemory, NoHandleOrNoLockMeansAllocateFalseAndNothingHeld) {
    struct Case {
        const char* what;
        Call call;
        FailMode mode;
    };
    const Case cases[] = {
        {"null handle", Call::NEW_HANDLE, FailMode::NULL_RESULT},
        {"handle refused", Call::NEW_HANDLE, FailMode::ERROR_CODE},
        {"lock refused", Call::LOCK_HANDLE, FailMode::NULL_RESULT},
    };
    for (const Case& c : cases) {
        Host host;
        host.fail_nth(c.call, 1, c.mode);
        HostBuffer<float> buffer;
        EXPECT_FALSE(buffer.allocate(&host.in_data, 64)) << c.what;
        EXPECT_EQ(buffer.data, nullptr) << c.what;
        EXPECT_EQ(buffer.handle, nullptr) << c.what;
        EXPECT_TRUE(host.clean()) << c.what;
    }
}

TEST(HostMemory, SizesBeyondTheHostOrNegativeGiveNoHandle) {
    Host host;
    host.max_handle_bytes = 1024;
    HostBuffer<float> buffer;
    EXPECT_TRUE(buffer.allocate(&host.in_data, 256));
    EXPECT_FALSE(buffer.allocate(&host.in_data, 257));
    EXPECT_FALSE(buffer.allocate(&host.in_data, -1));
    EXPECT_TRUE(host.clean());
}

TEST(HostMemory, LockOfANullHandleMakesNoHostCall) {
    Host host;
    EXPECT_EQ(host_lock(&host.in_data, nullptr), nullptr);
    EXPECT_TRUE(host.calls.empty());
}

}  // namespace
