// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// The render core through the entry point: copy-through, the stages that run,
// the Noise Layer, and the paths that end early.
#include <gtest/gtest.h>

#include "host/entry_point.h"
#include "hostapi/param_indices.h"
#include "testhost/test_host.h"
#include "support/frames.h"
#include "support/render_setup.h"

namespace {

using hostcore::Call;
using hostcore::FailMode;
using hostcore::World;
using hostcore::make_world;
using testframes::Look;

struct RenderFrameTest : ::testing::Test {
    testhost::TestHost host;
    void TearDown() override { EXPECT_TRUE(host.clean()); }
};

TEST_F(RenderFrameTest, NoStrengthOrFadeGivesAnExactCopyAtEveryDepth) {
    for (int depth : {8, 16, 32}) {
        testframes::prepare_host(host, 30, 20, Look::ROTATION_WITH_NOISE_LAYER);
        for (int index : {PARAM_OUTER_STRENGTH, PARAM_INNER_STRENGTH, PARAM_OUTER_EDGE_FADE, PARAM_INNER_EDGE_FADE}) {
            host.set_slider(index, 0);
        }
        World in = make_world(depth, 30, 20, 12), out = make_world(depth, 30, 20, 4);
        testframes::fill_shapes(in);
        const int64_t handles_before = host.call_count(Call::NEW_HANDLE);
        ASSERT_EQ(host.smart_render(in, out, depth), PF_Err_NONE);
        EXPECT_TRUE(testframes::same_pixels(in, out)) << depth;
        EXPECT_TRUE(out.padding_intact());
        EXPECT_EQ(host.call_count(Call::NEW_HANDLE), handles_before);  // no plane
        for (const auto& c : host.calls) {
            if (c.call == Call::CHECKOUT_PARAM) {
                EXPECT_NE(c.arg, PARAM_NOISE_LAYER);
            }
        }
    }
}

TEST_F(RenderFrameTest, AnEdgeFadeAloneRunsTheWholePipeline) {
    testframes::prepare_host(host, 40, 30, Look::ZOOM_ALL_FEATURES);
    host.set_slider(PARAM_OUTER_STRENGTH, 0);
    host.set_slider(PARAM_INNER_STRENGTH, 0);
    host.set_slider(PARAM_INNER_EDGE_FADE, 0);
    host.set_slider(PARAM_OUTER_EDGE_FADE, 10);
    World in = make_world(8, 40, 30), out = make_world(8, 40, 30);
    testframes::fill_shapes(in);
    ASSERT_EQ(host.smart_render(in, out, 8), PF_Err_NONE);
    EXPECT_GE(host.call_count(Call::NEW_HANDLE), 5);
    EXPECT_FALSE(testframes::same_pixels(in, out));
}

TEST_F(RenderFrameTest, RenderingIsRepeatable) {
    for (Look look : {Look::ZOOM_ALL_FEATURES, Look::ROTATION_WITH_NOISE_LAYER}) {
        testframes::prepare_host(host, 48, 36, look);
        World layer = make_world(32, 48, 36);
        testframes::fill_shapes(layer);
        host.set_layer(PARAM_NOISE_LAYER, &layer);
        World in = make_world(32, 48, 36), first = make_world(32, 48, 36), second = make_world(32, 48, 36);
        testframes::fill_shapes(in);
        ASSERT_EQ(host.smart_render(in, first, 32), PF_Err_NONE);
        ASSERT_EQ(host.smart_render(in, second, 32), PF_Err_NONE);
        EXPECT_TRUE(testframes::same_pixels(first, second));
    }
}

TEST_F(RenderFrameTest, NoiseLayerIsUsedOnlyAtTheLayersSizeAtTheFramesResolution) {
    // A 1001 × 601 layer rendered at half resolution: 501 × 301 worlds.
    World in = make_world(8, 501, 301);
    testframes::fill_shapes(in);
    auto render_with_layer = [&](int layer_width, int layer_height) {
        testframes::prepare_host(host, 1001, 601, Look::ZOOM_ALL_FEATURES);
        host.set_frame(1001, 601, 1, 2);
        host.set_popup(PARAM_NOISE_TYPE, NOISE_LAYER);
        host.set_fixed_percent(PARAM_NOISE_VARIATION, 100.0);
        host.set_fixed_percent(PARAM_SIZE_VARIATION, 0.0);
        World layer = make_world(8, layer_width, layer_height);
        for (int y = 0; y < layer_height; ++y) {
            for (int x = 0; x < layer_width; ++x) layer.at<PF_Pixel8>(x, y) = PF_Pixel8{255, 255, 255, 255};
        }
        host.set_layer(PARAM_NOISE_LAYER, layer_width > 0 ? &layer : nullptr);
        World out = make_world(8, 501, 301);
        EXPECT_EQ(host.smart_render(in, out, 8), PF_Err_NONE);
        int checkouts = 0, checkins = 0;
        for (const auto& c : host.calls) {
            if (c.call == Call::CHECKOUT_PARAM && c.arg == PARAM_NOISE_LAYER) ++checkouts;
            if (c.call == Call::CHECKIN_PARAM) ++checkins;
        }
        EXPECT_EQ(checkouts, 1);
        EXPECT_EQ(checkins, 18);  // seventeen parameters and the layer, used or not
        EXPECT_TRUE(host.clean());
        host.calls.clear();
        return out;
    };
    // A white layer gives noise 1 (full length); a layer of any other size is
    // not used and renders as no layer at all (noise 0: no smear at 100 %).
    const World no_layer = render_with_layer(0, 0);
    EXPECT_FALSE(testframes::same_pixels(render_with_layer(501, 301), no_layer));
    EXPECT_TRUE(testframes::same_pixels(render_with_layer(500, 301), no_layer));
    EXPECT_TRUE(testframes::same_pixels(render_with_layer(501, 300), no_layer));
    EXPECT_TRUE(testframes::same_pixels(render_with_layer(1001, 601), no_layer));
}

// A Noise Layer whose pixels are not of the render's type is not used, nor
// read: another depth (told by the row length or the deep flag), or rows too
// short for the render's pixels. (A float layer in an 8-bit render has long
// enough rows and no deep flag: nothing tells it from a padded 8-bit world.)
TEST_F(RenderFrameTest, NoiseLayerOfAnotherPixelTypeIsNotRead) {
    const struct {
        int render_depth;
        int layer_depth;
        bool short_rows;
        bool used;
    } cases[] = {
        {8, 8, false, true},    {16, 16, false, true},  {32, 32, false, true},  {32, 8, false, false},
        {32, 16, false, false}, {16, 8, false, false},  {16, 32, false, false}, {8, 16, false, false},
        {32, 32, true, false},  {16, 16, true, false},  {8, 8, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "render " << c.render_depth << " layer " << c.layer_depth
                                        << (c.short_rows ? " short rows" : ""));
        auto render = [&](const World* layer) {
            testframes::prepare_host(host, 24, 18, Look::ZOOM_ALL_FEATURES);
            host.set_popup(PARAM_NOISE_TYPE, NOISE_LAYER);
            host.set_fixed_percent(PARAM_NOISE_VARIATION, 100.0);
            host.set_layer(PARAM_NOISE_LAYER, layer);
            World in = make_world(c.render_depth, 24, 18), out = make_world(c.render_depth, 24, 18);
            testframes::fill_shapes(in);
            EXPECT_EQ(host.smart_render(in, out, c.render_depth), PF_Err_NONE);
            return out;
        };
        World layer = make_world(c.layer_depth, 24, 18);
        testframes::fill_shapes(layer);
        if (c.short_rows) {
            layer.world.rowbytes -= 1;
        }
        const World with_layer = render(&layer);
        const World without = render(nullptr);
        EXPECT_EQ(testframes::same_pixels(with_layer, without), !c.used);
        EXPECT_TRUE(layer.padding_intact() || c.short_rows);
    }
}

TEST_F(RenderFrameTest, NoiseLayerCheckoutFailureReturnsItsCodeWithTheInputCopy) {
    testframes::prepare_host(host, 20, 16, Look::ROTATION_WITH_NOISE_LAYER);
    World in = make_world(16, 20, 16), out = make_world(16, 20, 16);
    testframes::fill_shapes(in);
    host.fail_nth(Call::CHECKOUT_PARAM, 18, FailMode::ERROR_CODE, 44);  // the 18th: the Noise Layer
    EXPECT_EQ(host.smart_render(in, out, 16), 44);
    EXPECT_TRUE(testframes::same_pixels(in, out));
    EXPECT_EQ(host.call_count(Call::CHECKIN_PARAM), 18);
}

TEST_F(RenderFrameTest, CenterIsMovedIntoInputWorldPixels) {
    // Center (50, 40) on a world at origin (-10, 5) is pixel (60, 35) of the world.
    testframes::prepare_host(host, 90, 70, Look::ZOOM_ALL_FEATURES);
    host.set_point(PARAM_CENTER, 50, 40);
    World in = make_world(8, 90, 70, 0, -10, 5), shifted = make_world(8, 90, 70, 0, -10, 5);
    testframes::fill_shapes(in);
    ASSERT_EQ(host.smart_render(in, shifted, 8), PF_Err_NONE);

    host.set_point(PARAM_CENTER, 60, 35);
    World in_at_zero = make_world(8, 90, 70), direct = make_world(8, 90, 70);
    testframes::fill_shapes(in_at_zero);
    ASSERT_EQ(host.smart_render(in_at_zero, direct, 8), PF_Err_NONE);
    EXPECT_TRUE(testframes::same_pixels(shifted, direct));
}

TEST_F(RenderFrameTest, FailedHostCopyEndsTheRender) {
    testframes::prepare_host(host, 10, 10, Look::ZOOM_ALL_FEATURES);
    World in = make_world(8, 10, 10), out = make_world(8, 10, 10);
    testframes::fill_shapes(in);
    host.fail_nth(Call::COPY_WORLD, 1, FailMode::ERROR_CODE, 61);
    EXPECT_EQ(host.smart_render(in, out, 8), 61);
    EXPECT_EQ(host.call_count(Call::NEW_HANDLE), 0);
}

TEST_F(RenderFrameTest, RefusedPlaneGivesOutOfMemoryWithTheInputCopy) {
    for (int n = 1; n <= 5; ++n) {
        testframes::prepare_host(host, 16, 12, Look::ZOOM_ALL_FEATURES);
        World in = make_world(32, 16, 12), out = make_world(32, 16, 12);
        testframes::fill_shapes(in);
        host.fail_nth(Call::NEW_HANDLE, n, FailMode::NULL_RESULT);
        EXPECT_EQ(host.smart_render(in, out, 32), PF_Err_OUT_OF_MEMORY) << n;
        EXPECT_TRUE(testframes::same_pixels(in, out)) << n;
        EXPECT_TRUE(host.clean()) << n;
    }
}

TEST_F(RenderFrameTest, MismatchedWorldSizesAreRefused) {
    testframes::prepare_host(host, 16, 12, Look::ZOOM_ALL_FEATURES);
    World in = make_world(8, 16, 12), out = make_world(8, 17, 12);
    testframes::fill_shapes(in);
    EXPECT_EQ(host.smart_render(in, out, 8), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_TRUE(out.padding_intact());
}

}  // namespace
