// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// Noise controls shown and hidden by Noise Type.
#include <gtest/gtest.h>

#include <vector>

#include "host/entry_point.h"
#include "hostapi/param_indices.h"
#include "testhost/test_host.h"

namespace {

using hostcore::Call;
using hostcore::FailMode;

struct VisibilityTest : ::testing::Test {
    testhost::TestHost host;
    void SetUp() override {
        host.entry = entryPointFunc;
        host.set_frame(16, 16);
        host.set_default_params();
        ASSERT_EQ(host.global_setup(), PF_Err_NONE);
        host.calls.clear();
    }
    void TearDown() override {
        if (expect_clean) {
            EXPECT_TRUE(host.clean());
        }
    }
    bool expect_clean = true;

    std::vector<int64_t> flag_changes() const {
        std::vector<int64_t> indices;
        for (const auto& c : host.calls) {
            if (c.call == Call::SET_DYNAMIC_STREAM_FLAG) indices.push_back(c.arg);
        }
        return indices;
    }
};

TEST_F(VisibilityTest, EachNoiseTypeShowsItsControls) {
    struct Case {
        int noise_type;
        bool layer_hidden;
        bool generated_hidden;
    };
    for (const Case& c : {Case{NOISE_SMOOTH, true, false}, Case{NOISE_BLOCK, true, false},
                          Case{NOISE_LAYER, false, true}, Case{NOISE_BLOCK, true, false}}) {
        host.set_popup(PARAM_NOISE_TYPE, c.noise_type);
        host.calls.clear();
        ASSERT_EQ(host.update_params_ui(), PF_Err_NONE);
        EXPECT_EQ(host.stream_hidden[PARAM_NOISE_LAYER], c.layer_hidden) << c.noise_type;
        EXPECT_EQ(host.stream_hidden[PARAM_NOISE_SEED], c.generated_hidden) << c.noise_type;
        EXPECT_EQ(host.stream_hidden[PARAM_NOISE_OFFSET], c.generated_hidden) << c.noise_type;
        EXPECT_EQ(host.stream_hidden[PARAM_NOISE_THICKNESS], c.generated_hidden) << c.noise_type;
        // All four are written on every update, in this order, never undoable.
        EXPECT_EQ(flag_changes(), (std::vector<int64_t>{PARAM_NOISE_LAYER, PARAM_NOISE_SEED, PARAM_NOISE_OFFSET,
                                                        PARAM_NOISE_THICKNESS}));
        for (const auto& call : host.calls) {
            if (call.call == Call::SET_DYNAMIC_STREAM_FLAG) {
                EXPECT_NE(call.text.find("undoable=0"), std::string::npos) << call.text;
            }
        }
        EXPECT_EQ(host.call_count(Call::DISPOSE_EFFECT), host.call_count(Call::GET_NEW_EFFECT_FOR_EFFECT));
    }
}

TEST_F(VisibilityTest, EffectOnNoLayerChangesNothing) {
    host.effect_on_layer = false;
    EXPECT_EQ(host.update_params_ui(), PF_Err_NONE);
    EXPECT_EQ(host.call_count(Call::GET_NEW_EFFECT_STREAM_BY_INDEX), 0);
    EXPECT_EQ(host.call_count(Call::CHECKOUT_PARAM), 0);
}

TEST_F(VisibilityTest, NoEffectReferenceChangesNothing) {
    host.fail_nth(Call::GET_NEW_EFFECT_FOR_EFFECT, 1, FailMode::NULL_RESULT);
    EXPECT_EQ(host.update_params_ui(), PF_Err_NONE);
    EXPECT_EQ(host.call_count(Call::GET_NEW_EFFECT_STREAM_BY_INDEX), 0);
}

TEST_F(VisibilityTest, FailedStreamLookupForSeedStopsTheSequence) {
    host.set_popup(PARAM_NOISE_TYPE, NOISE_LAYER);
    host.stream_hidden.clear();
    host.fail_nth(Call::GET_NEW_EFFECT_STREAM_BY_INDEX, 2, FailMode::ERROR_CODE, 33);
    EXPECT_EQ(host.update_params_ui(), 33);
    EXPECT_EQ(host.stream_hidden.count(PARAM_NOISE_LAYER), 1u);
    EXPECT_FALSE(host.stream_hidden[PARAM_NOISE_LAYER]);
    EXPECT_EQ(host.stream_hidden.count(PARAM_NOISE_SEED), 0u);
    EXPECT_EQ(host.stream_hidden.count(PARAM_NOISE_OFFSET), 0u);
    EXPECT_EQ(host.stream_hidden.count(PARAM_NOISE_THICKNESS), 0u);
    EXPECT_EQ(host.call_count(Call::DISPOSE_EFFECT), 1);
}

TEST_F(VisibilityTest, StreamLookupGivingNoStreamStopsTheSequenceWithoutUsingIt) {
    host.set_popup(PARAM_NOISE_TYPE, NOISE_LAYER);
    host.stream_hidden.clear();
    host.fail_nth(Call::GET_NEW_EFFECT_STREAM_BY_INDEX, 2, FailMode::NULL_RESULT);
    EXPECT_EQ(host.update_params_ui(), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(flag_changes(), (std::vector<int64_t>{PARAM_NOISE_LAYER}));  // none for the missing stream
    EXPECT_EQ(host.call_count(Call::DISPOSE_STREAM), 1);
    EXPECT_EQ(host.call_count(Call::DISPOSE_EFFECT), 1);
    EXPECT_EQ(host.counters().bad_calls, 0);
}

TEST_F(VisibilityTest, RefusedSuiteLeavesNoReferenceBehind) {
    // The interface, stream, dynamic stream and effect suites, in turn.
    for (int n = 1; n <= 4; ++n) {
        host.fail_nth(Call::ACQUIRE_SUITE, n, FailMode::NULL_RESULT);
        EXPECT_EQ(host.update_params_ui(), PF_Err_INTERNAL_STRUCT_DAMAGED) << n;
        EXPECT_TRUE(host.clean()) << n;
    }
    EXPECT_EQ(host.call_count(Call::GET_NEW_EFFECT_FOR_EFFECT), 0);
}

TEST_F(VisibilityTest, FailedFlagChangeStillDisposesTheStream) {
    host.fail_nth(Call::SET_DYNAMIC_STREAM_FLAG, 3, FailMode::ERROR_CODE, 21);
    EXPECT_EQ(host.update_params_ui(), 21);
    EXPECT_EQ(host.call_count(Call::DISPOSE_STREAM), 3);
}

TEST_F(VisibilityTest, FailedNoiseTypeCheckoutTouchesNoFlag) {
    host.fail_nth(Call::CHECKOUT_PARAM, 1, FailMode::ERROR_CODE, 17);
    EXPECT_EQ(host.update_params_ui(), 17);
    EXPECT_EQ(host.call_count(Call::CHECKIN_PARAM), 1);
    EXPECT_TRUE(flag_changes().empty());
    EXPECT_EQ(host.call_count(Call::DISPOSE_EFFECT), 1);
}

TEST_F(VisibilityTest, FailedCheckinIsReturned) {
    host.fail_nth(Call::CHECKIN_PARAM, 1, FailMode::ERROR_CODE, 18);
    EXPECT_EQ(host.update_params_ui(), 18);
    EXPECT_TRUE(flag_changes().empty());
    // The host refused the record back; only it can account for it.
    EXPECT_EQ(host.counters().checked_out_params, 1);
    EXPECT_EQ(host.counters().live_effect_refs, 0);
    expect_clean = false;
}

}  // namespace
