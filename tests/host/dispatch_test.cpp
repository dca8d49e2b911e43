// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// Dispatch, About and global setup through the entry point.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/commands.h"
#include "host/entry_point.h"
#include "testhost/test_host.h"

namespace {

using hostcore::Call;
using hostcore::FailMode;
using Host = testhost::TestHost;

struct DispatchTest : ::testing::Test {
    Host host;
    void SetUp() override { host.entry = entryPointFunc; }
    void TearDown() override { EXPECT_TRUE(host.clean()); }
};

TEST_F(DispatchTest, UnhandledSelectorsReturnZeroAndTouchNothing) {
    for (PF_Cmd cmd : {2, 3, 5, 6, 7, 8, 9, 10, 12, 13, 15, 16, 17, 18, 19, 20, 21, 22, 25, 1000, -1}) {
        PF_OutData before;
        std::memset(&before, 0x5C, sizeof(before));
        host.out_data = before;
        host.calls.clear();
        EXPECT_EQ(host.send(cmd, nullptr, nullptr, nullptr), PF_Err_NONE) << cmd;
        EXPECT_EQ(std::memcmp(&before, &host.out_data, sizeof(before)), 0) << cmd;
        EXPECT_TRUE(host.calls.empty()) << cmd;
    }
}

TEST_F(DispatchTest, AboutWritesTheExactText) {
    std::memset(host.out_data.return_msg, 'x', sizeof(host.out_data.return_msg));
    const A_long flags_before = host.out_data.out_flags = 77;
    ASSERT_EQ(host.about(), PF_Err_NONE);
    const std::string expected = "Skeleton v1.1.0\rEmpty sample for you to mess around with";
    EXPECT_EQ(expected.size(), 56u);
    EXPECT_EQ(std::string(host.out_data.return_msg), expected);
    EXPECT_EQ(host.out_data.out_flags, flags_before);
}

TEST_F(DispatchTest, GlobalSetupDeclaresVersionFlagsAndRegisters) {
    host.plugin_id_to_assign = 1234;
    ASSERT_EQ(host.global_setup(), PF_Err_NONE);
    EXPECT_EQ(host.out_data.my_version, 0x88000u);
    EXPECT_EQ(host.out_data.out_flags, 0x6000040);
    EXPECT_EQ(host.out_data.out_flags2, 0x1408);
    EXPECT_EQ(aegp_plugin_id, 1234);
    bool registered = false;
    for (const auto& c : host.calls) {
        if (c.call == Call::REGISTER_WITH_AEGP) {
            EXPECT_EQ(c.text, "QelRadialBlur");
            registered = true;
        }
    }
    EXPECT_TRUE(registered);
}

TEST_F(DispatchTest, GlobalSetupIgnoresAFailedRegistration) {
    host.fail_nth(Call::REGISTER_WITH_AEGP, 1, FailMode::ERROR_CODE, 7);
    EXPECT_EQ(host.global_setup(), PF_Err_NONE);
}

TEST_F(DispatchTest, GlobalSetupWithoutBasicSuiteKeepsFlagsAndId) {
    host.plugin_id_to_assign = 55;
    ASSERT_EQ(host.global_setup(), PF_Err_NONE);
    host.drop_basic_suite();
    host.plugin_id_to_assign = 99;
    host.out_data = PF_OutData{};
    EXPECT_EQ(host.global_setup(), PF_Err_INTERNAL_STRUCT_DAMAGED);
    EXPECT_EQ(host.out_data.my_version, 0x88000u);
    EXPECT_EQ(host.out_data.out_flags, 0x6000040);
    EXPECT_EQ(host.out_data.out_flags2, 0x1408);
    EXPECT_EQ(aegp_plugin_id, 55);
}

TEST_F(DispatchTest, WithoutBasicSuiteEveryCommandButParamsSetupReturns512) {
    host.set_frame(8, 8);
    host.set_default_params();
    hostcore::World in = hostcore::make_world(8, 8, 8), out = hostcore::make_world(8, 8, 8);
    host.drop_basic_suite();
    EXPECT_EQ(host.about(), PF_Err_INTERNAL_STRUCT_DAMAGED);
    EXPECT_EQ(host.update_params_ui(), PF_Err_INTERNAL_STRUCT_DAMAGED);
    PF_RenderRequest request{};
    PF_PreRenderOutput pre{};
    EXPECT_EQ(host.smart_pre_render(request, pre), PF_Err_INTERNAL_STRUCT_DAMAGED);
    EXPECT_EQ(host.smart_render(in, out, 8), PF_Err_INTERNAL_STRUCT_DAMAGED);
    EXPECT_EQ(host.render(in, out), PF_Err_INTERNAL_STRUCT_DAMAGED);
    EXPECT_EQ(host.params_setup(), PF_Err_NONE);
    EXPECT_EQ(host.out_data.num_params, 27);
}

TEST_F(DispatchTest, RefusedSuiteReturns512AndReleasesWhatWasAcquired) {
    host.fail_nth(Call::ACQUIRE_SUITE, 1, FailMode::NULL_RESULT);
    EXPECT_EQ(host.about(), PF_Err_INTERNAL_STRUCT_DAMAGED);
    host.fail_nth(Call::ACQUIRE_SUITE, 1, FailMode::ERROR_CODE);
    EXPECT_EQ(host.global_setup(), PF_Err_INTERNAL_STRUCT_DAMAGED);
}

}  // namespace
