// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// Pre-render rectangles and the choice of bit depth by the render commands.
#include <gtest/gtest.h>

#include "host/entry_point.h"
#include "hostapi/param_indices.h"
#include "testhost/test_host.h"
#include "support/frames.h"

namespace {

using hostcore::Call;
using hostcore::FailMode;

bool operator==(const PF_LRect& a, const PF_LRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

struct NegotiationTest : ::testing::Test {
    testhost::TestHost host;
    void SetUp() override {
        host.entry = entryPointFunc;
        host.set_frame(1920, 1080);
        host.set_default_params();
    }
    void TearDown() override { EXPECT_TRUE(host.clean()); }
};

TEST_F(NegotiationTest, PreRenderAsksForAtLeastTheWholeLayer) {
    struct Case {
        int width, height;
        PF_LRect request, expected;
    };
    const Case cases[] = {
        {1920, 1080, {10, 10, 20, 20}, {0, 0, 1920, 1080}},
        {1920, 1080, {0, 0, 0, 0}, {0, 0, 1920, 1080}},              // empty request: the layer
        {1920, 1080, {-50, -50, 1970, 1130}, {-50, -50, 1970, 1130}},  // larger: unchanged
        {0, 1080, {10, 10, 20, 20}, {10, 10, 20, 20}},                // empty layer: as given
        {1920, 0, {10, 10, 20, 20}, {10, 10, 20, 20}},
    };
    for (const Case& c : cases) {
        host.set_frame(c.width, c.height);
        PF_RenderRequest request{};
        request.rect = c.request;
        request.channel_mask = 0xF;
        PF_PreRenderOutput output{};
        output.flags = 0x40;
        ASSERT_EQ(host.smart_pre_render(request, output), PF_Err_NONE);
        EXPECT_TRUE(host.last_checkout_request.rect == c.expected);
        EXPECT_EQ(host.last_checkout_request.channel_mask, 0xF);
        EXPECT_EQ(output.flags, PF_RenderOutputFlag_RETURNS_EXTRA_PIXELS);  // assigned, not combined
    }
}

TEST_F(NegotiationTest, PreRenderUnitesTheCheckoutResultIntoTheOutput) {
    host.checkout_result.result_rect = {-20, 0, 50, 120};
    host.checkout_result.max_result_rect = {-20, 0, 50, 120};
    PF_PreRenderOutput output{};
    output.result_rect = {0, 0, 100, 100};  // max_result_rect starts empty
    ASSERT_EQ(host.smart_pre_render(PF_RenderRequest{}, output), PF_Err_NONE);
    EXPECT_TRUE(output.result_rect == (PF_LRect{-20, 0, 100, 120}));
    EXPECT_TRUE(output.max_result_rect == (PF_LRect{-20, 0, 50, 120}));
}

TEST_F(NegotiationTest, FailedCheckoutIsReturnedAndLeavesTheRectanglesAlone) {
    host.checkout_result.result_rect = {-20, 0, 50, 120};
    host.fail_nth(Call::CHECKOUT_LAYER, 1, FailMode::ERROR_CODE, 12);
    PF_PreRenderOutput output{};
    output.result_rect = {0, 0, 100, 100};
    output.max_result_rect = {0, 0, 200, 200};
    EXPECT_EQ(host.smart_pre_render(PF_RenderRequest{}, output), 12);
    EXPECT_TRUE(output.result_rect == (PF_LRect{0, 0, 100, 100}));
    EXPECT_TRUE(output.max_result_rect == (PF_LRect{0, 0, 200, 200}));
    EXPECT_EQ(output.flags, PF_RenderOutputFlag_RETURNS_EXTRA_PIXELS);
}

TEST_F(NegotiationTest, UnsupportedDepthsRenderNothing) {
    host.set_frame(12, 10);
    host.set_default_params();
    host.set_slider(PARAM_OUTER_STRENGTH, 20);
    hostcore::World in = hostcore::make_world(8, 12, 10), out = hostcore::make_world(8, 12, 10);
    testframes::fill_shapes(in);
    for (int depth : {0, 24, 1, 64}) {
        EXPECT_EQ(host.smart_render(in, out, depth), PF_Err_NONE) << depth;
        EXPECT_EQ(host.call_count(Call::CHECKOUT_PARAM), 0);
        EXPECT_EQ(host.call_count(Call::COPY_WORLD), 0);
    }
}

TEST_F(NegotiationTest, SmartRenderCheckoutFailures) {
    hostcore::World in = hostcore::make_world(8, 4, 4), out = hostcore::make_world(8, 4, 4);
    host.fail_nth(Call::CHECKOUT_LAYER_PIXELS, 1, FailMode::ERROR_CODE, 30);
    EXPECT_EQ(host.smart_render(in, out, 8), 30);
    EXPECT_EQ(host.call_count(Call::CHECKOUT_OUTPUT), 0);
    host.fail_nth(Call::CHECKOUT_OUTPUT, 1, FailMode::ERROR_CODE, 31);
    EXPECT_EQ(host.smart_render(in, out, 8), 31);
    EXPECT_EQ(host.call_count(Call::CHECKOUT_PARAM), 0);
}

TEST_F(NegotiationTest, DirectRenderPicksTheDepthFromTheDeepFlag) {
    host.set_frame(24, 20);
    host.set_default_params();
    host.set_slider(PARAM_OUTER_STRENGTH, 6);
    host.set_slider(PARAM_INNER_EDGE_FADE, 3);
    for (int depth : {8, 16}) {
        hostcore::World in = hostcore::make_world(depth, 24, 20);
        testframes::fill_shapes(in);
        hostcore::World direct = hostcore::make_world(depth, 24, 20);
        hostcore::World smart = hostcore::make_world(depth, 24, 20);
        ASSERT_EQ(host.render(in, direct), PF_Err_NONE);
        ASSERT_EQ(host.smart_render(in, smart, depth), PF_Err_NONE);
        EXPECT_TRUE(testframes::same_pixels(direct, smart)) << depth;
        EXPECT_FALSE(testframes::same_pixels(in, direct)) << depth;
    }
}

}  // namespace
