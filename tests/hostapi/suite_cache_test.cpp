// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// Acquiring host suites: each once per scope, every one released, also when
// an exception leaves the scope; refusals raise 516.
#include <gtest/gtest.h>

#include <stdexcept>

#include "hostapi/suite_cache.h"
#include "testhost/test_host.h"

using hostcore::Call;
using hostcore::FailMode;
using Host = testhost::TestHost;

namespace {

TEST(SuiteCache, AcquiresOncePerScopeAndReleasesEverySuite) {
    Host host;
    {
        SuiteCache suites(host.in_data.pica_basicP);
        suites.ansi();
        suites.utility();
        suites.pf_interface();
        suites.stream();
        suites.dynamic_stream();
        suites.effect();
        suites.handle();
        suites.handle();
        EXPECT_EQ(host.counters().acquired_suites, 7);
    }
    EXPECT_EQ(host.call_count(Call::ACQUIRE_SUITE), 7);
    EXPECT_EQ(host.call_count(Call::RELEASE_SUITE), 7);
    EXPECT_TRUE(host.clean());
}

TEST(SuiteCache, ReleasesEveryAcquiredSuiteWhenAnExceptionPassesThrough) {
    Host host;
    EXPECT_THROW(
        {
            SuiteCache suites(host.in_data.pica_basicP);
            suites.ansi();
            suites.handle();
            throw std::runtime_error("stage failed");
        },
        std::runtime_error);
    EXPECT_EQ(host.call_count(Call::RELEASE_SUITE), 2);
    EXPECT_TRUE(host.clean());
}

TEST(SuiteCache, RefusedAcquireRaises516AndReleasesTheOthers) {
    for (FailMode mode : {FailMode::ERROR_CODE, FailMode::NULL_RESULT}) {
        Host host;
        host.fail_nth(Call::ACQUIRE_SUITE, 2, mode);
        PF_Err raised = PF_Err_NONE;
        try {
            SuiteCache suites(host.in_data.pica_basicP);
            suites.ansi();
            suites.utility();
        } catch (PF_Err err) {
            raised = err;
        }
        EXPECT_EQ(raised, PF_Err_BAD_CALLBACK_PARAM);
        EXPECT_EQ(host.call_count(Call::RELEASE_SUITE), 1);
        EXPECT_TRUE(host.clean());
    }
}

TEST(SuiteCache, MissingBasicSuiteRaises516) {
    Host host;
    host.drop_basic_suite();
    PF_Err raised = PF_Err_NONE;
    try {
        SuiteCache suites(host.in_data.pica_basicP);
    } catch (PF_Err err) {
        raised = err;
    }
    EXPECT_EQ(raised, PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_TRUE(host.calls.empty());
}

}  // namespace
