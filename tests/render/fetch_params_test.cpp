// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// Reading the frame's parameters: order of host calls, conversions, and the
// handling of failed check-outs and check-ins.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "host/entry_point.h"
#include "hostapi/param_indices.h"
#include "render/fetch_params.h"
#include "testhost/test_host.h"

using hostcore::Call;
using hostcore::FailMode;
using Host = testhost::TestHost;

namespace {

// The indices in the order they are read; Size Variation before Brightness Gain.
const std::vector<int64_t> kReadOrder = {
    PARAM_BLUR_TYPE,      PARAM_CENTER,          PARAM_OUTER_STRENGTH,  PARAM_OUTER_EDGE_FADE,
    PARAM_INNER_STRENGTH, PARAM_INNER_EDGE_FADE, PARAM_REPEAT_BORDER,   PARAM_ELLIPSE_RATIO,
    PARAM_ELLIPSE_ANGLE,  PARAM_QUALITY,         PARAM_SIZE_VARIATION,  PARAM_BRIGHTNESS_GAIN,
    PARAM_NOISE_VARIATION, PARAM_NOISE_TYPE,     PARAM_NOISE_SEED,      PARAM_NOISE_OFFSET,
    PARAM_NOISE_THICKNESS,
};

struct Fetch {
    Host host;
    hostcore::World output = hostcore::make_world(8, 4, 4);
    RenderContext ctx;

    Fetch() {
        host.entry = entryPointFunc;
        host.set_frame(400, 300);
        host.set_default_params();
    }
    PF_Err run() { return fetch_render_params(&host.in_data, &output.world, ctx); }
    std::vector<int64_t> args_of(Call call) const {
        std::vector<int64_t> args;
        for (const auto& record : host.calls) {
            if (record.call == call) {
                args.push_back(record.arg);
            }
        }
        return args;
    }
};

TEST(FetchRenderParams, ReadsSeventeenParamsInOrderAtTheFrameTime) {
    Fetch f;
    f.host.in_data.current_time = 48;
    f.host.in_data.time_step = 2;
    f.host.in_data.time_scale = 30;
    ASSERT_EQ(f.run(), PF_Err_NONE);
    EXPECT_EQ(f.args_of(Call::CHECKOUT_PARAM), kReadOrder);
    EXPECT_EQ(f.args_of(Call::CHECKIN_PARAM), kReadOrder);
    // Each record is checked in before the next is checked out.
    for (size_t i = 0; i < f.host.calls.size(); ++i) {
        EXPECT_EQ(f.host.calls[i].call, i % 2 == 0 ? Call::CHECKOUT_PARAM : Call::CHECKIN_PARAM);
        if (i % 2 == 0) {
            EXPECT_EQ(f.host.calls[i].text, "time=48 step=2 scale=30");
        }
    }
    EXPECT_EQ(f.ctx.in_data, &f.host.in_data);
    EXPECT_EQ(f.ctx.output, &f.output.world);
    EXPECT_TRUE(f.host.clean());
}

TEST(FetchRenderParams, DefaultsConvertToTheStageUnits) {
    Fetch f;
    ASSERT_EQ(f.run(), PF_Err_NONE);
    EXPECT_EQ(f.ctx.blur_type, BLUR_ZOOM);
    EXPECT_EQ(f.ctx.center_x, 200.0f);
    EXPECT_EQ(f.ctx.center_y, 150.0f);
    EXPECT_TRUE(f.ctx.repeat_border);
    EXPECT_EQ(f.ctx.ellipse_ratio, 1.0f);
    EXPECT_EQ(f.ctx.ellipse_angle, 0.0f);
    EXPECT_EQ(f.ctx.quality_step, 0.2f);
    EXPECT_EQ(f.ctx.brightness_gain, 1.0f);
    EXPECT_FALSE(f.ctx.size_variation_on);
    EXPECT_EQ(f.ctx.noise_type, NOISE_SMOOTH);
    EXPECT_EQ(f.ctx.noise_seed, 1);
    EXPECT_EQ(f.ctx.noise_thickness, 10.0f);
}

// Every conversion example, compared exactly (tolerance 0): the stated
// single- and double-precision steps define the bits.
TEST(FetchRenderParams, ConversionExamples) {
    struct Case {
        const char* what;
        std::function<void(Host&)> set;
        std::function<double(const RenderContext&)> get;
        double expected;
    };
    const auto angle = [](double d) { return [d](Host& h) { h.set_angle(PARAM_ELLIPSE_ANGLE, d); }; };
    const auto offset = [](double d) { return [d](Host& h) { h.set_angle(PARAM_NOISE_OFFSET, d); }; };
    const auto size = [](double p) { return [p](Host& h) { h.set_fixed_percent(PARAM_SIZE_VARIATION, p); }; };
    const auto noise = [](double p) { return [p](Host& h) { h.set_fixed_percent(PARAM_NOISE_VARIATION, p); }; };
    const auto quality = [](double q) { return [q](Host& h) { h.set_float(PARAM_QUALITY, q); }; };
    const auto checkbox = [](int v) { return [v](Host& h) { h.params[PARAM_REPEAT_BORDER].u.bd.value = v; }; };
    const auto ellipse_angle = [](const RenderContext& c) { return double{c.ellipse_angle}; };
    const auto noise_offset = [](const RenderContext& c) { return double{c.noise_offset}; };
    const auto size_variation = [](const RenderContext& c) { return double{c.size_variation}; };
    const auto size_on = [](const RenderContext& c) { return c.size_variation_on ? 1.0 : 0.0; };
    const auto noise_variation = [](const RenderContext& c) { return double{c.noise_variation}; };
    const auto quality_step = [](const RenderContext& c) { return double{c.quality_step}; };
    const auto repeat = [](const RenderContext& c) { return c.repeat_border ? 1.0 : 0.0; };

    const Case cases[] = {
        {"angle 90", angle(90.0), ellipse_angle, 1.5707964f},
        {"angle 180", angle(180.0), ellipse_angle, 3.1415927f},
        {"angle 45", angle(45.0), ellipse_angle, 0.7853982f},
        {"angle 45.9 keeps 45", angle(45.9), ellipse_angle, 0.7853982f},
        {"angle -0.5 is -1", angle(-0.5), ellipse_angle, -0.017453292f},
        {"angle 12.7 is 12", angle(12.7), ellipse_angle,
         static_cast<float>(static_cast<double>(12.0f * 0.0055555557f) * 3.14159265)},
        {"angle -12.5 is -13", angle(-12.5), ellipse_angle,
         static_cast<float>(static_cast<double>(-13.0f * 0.0055555557f) * 3.14159265)},
        {"offset 90", offset(90.0), noise_offset, 2.5f},
        {"offset 360", offset(360.0), noise_offset, 10.0f},
        {"offset -1", offset(-1.0), noise_offset, -0.027777778f},
        {"size 100", size(100.0), size_variation, 1.0f},
        {"size 50", size(50.0), size_variation, 0.5f},
        {"size 0", size(0.0), size_variation, 0.0f},
        {"size 0 off", size(0.0), size_on, 0.0},
        {"size 1", size(1.0), size_variation, 0.0099999998f},
        {"size 1 on", size(1.0), size_on, 1.0},
        {"size 0.9", size(0.9), size_variation, 0.0f},
        {"size 0.9 off", size(0.9), size_on, 0.0},
        {"size 0.5 off", size(0.5), size_on, 0.0},
        {"noise 100", noise(100.0), noise_variation, 1.0f},
        {"noise 50", noise(50.0), noise_variation, 0.5f},
        {"noise 12.9 is 12", noise(12.9), noise_variation, 12.0f * 0.01f},
        {"quality 5", quality(5.0), quality_step, 0.2f},
        {"quality 50", quality(50.0), quality_step, 0.02f},
        {"quality 0", quality(0.0), quality_step, 0.2f},
        {"quality -3", quality(-3.0), quality_step, 0.2f},
        {"quality 3", quality(3.0), quality_step, 1.0f / 3.0f},
        {"center x", [](Host& h) { h.set_point(PARAM_CENTER, 100.5, 20.25); },
         [](const RenderContext& c) { return double{c.center_x}; }, 100.5},
        {"center y", [](Host& h) { h.set_point(PARAM_CENTER, 100.5, 20.25); },
         [](const RenderContext& c) { return double{c.center_y}; }, 20.25},
        {"center keeps 1/65536", [](Host& h) { h.params[PARAM_CENTER].u.td.x_value = -1; },
         [](const RenderContext& c) { return double{c.center_x}; }, -1.0f / 65536.0f},
        {"repeat border off", checkbox(0), repeat, 0.0},
        {"repeat border low byte 0", checkbox(0x100), repeat, 0.0},
        {"repeat border low byte set", checkbox(0x101), repeat, 1.0},
        {"ratio", [](Host& h) { h.set_float(PARAM_ELLIPSE_RATIO, 2.3); },
         [](const RenderContext& c) { return double{c.ellipse_ratio}; }, 2.3f},
        {"gain", [](Host& h) { h.set_float(PARAM_BRIGHTNESS_GAIN, 7.5); },
         [](const RenderContext& c) { return double{c.brightness_gain}; }, 7.5f},
        {"thickness", [](Host& h) { h.set_float(PARAM_NOISE_THICKNESS, 33.3); },
         [](const RenderContext& c) { return double{c.noise_thickness}; }, 33.3f},
        {"blur type", [](Host& h) { h.set_popup(PARAM_BLUR_TYPE, BLUR_ROTATION); },
         [](const RenderContext& c) { return double(c.blur_type); }, 2},
        {"outer strength", [](Host& h) { h.set_slider(PARAM_OUTER_STRENGTH, 2000); },
         [](const RenderContext& c) { return double(c.outer_strength); }, 2000},
        {"outer fade", [](Host& h) { h.set_slider(PARAM_OUTER_EDGE_FADE, 17); },
         [](const RenderContext& c) { return double(c.outer_edge_fade); }, 17},
        {"inner strength", [](Host& h) { h.set_slider(PARAM_INNER_STRENGTH, 1999); },
         [](const RenderContext& c) { return double(c.inner_strength); }, 1999},
        {"inner fade", [](Host& h) { h.set_slider(PARAM_INNER_EDGE_FADE, 100); },
         [](const RenderContext& c) { return double(c.inner_edge_fade); }, 100},
        {"noise type", [](Host& h) { h.set_popup(PARAM_NOISE_TYPE, NOISE_LAYER); },
         [](const RenderContext& c) { return double(c.noise_type); }, 3},
        {"seed", [](Host& h) { h.set_slider(PARAM_NOISE_SEED, 1000); },
         [](const RenderContext& c) { return double(c.noise_seed); }, 1000},
    };
    for (const Case& c : cases) {
        Fetch f;
        c.set(f.host);
        ASSERT_EQ(f.run(), PF_Err_NONE) << c.what;
        EXPECT_EQ(c.get(f.ctx), c.expected) << c.what;
        EXPECT_TRUE(f.host.clean()) << c.what;
    }
}

TEST(FetchRenderParams, FailedCenterCheckoutStopsCheckoutsButChecksEveryRecordIn) {
    Fetch f;
    f.host.fail_nth(Call::CHECKOUT_PARAM, 2, FailMode::ERROR_CODE, 37);  // Center is read second
    EXPECT_EQ(f.run(), 37);
    EXPECT_EQ(f.args_of(Call::CHECKOUT_PARAM), (std::vector<int64_t>{PARAM_BLUR_TYPE, PARAM_CENTER}));
    EXPECT_EQ(f.host.call_count(Call::CHECKIN_PARAM), 17);
    EXPECT_EQ(f.ctx.output, &f.output.world);
    EXPECT_TRUE(f.host.clean());  // every record given back, no misuse
}

TEST(FetchRenderParams, FirstFailureIsReturned) {
    struct Case {
        const char* what;
        std::vector<testhost::TestHost::Fault> faults;  // `at` is the n-th call from now
        PF_Err expected;
        int64_t checkouts;
        int64_t left_out;  // records whose refused check-in leaves them out
    };
    const Case cases[] = {
        // A failed check-in is held like a failed check-out: later ones are skipped.
        {"fifth check-in", {{Call::CHECKIN_PARAM, 5, FailMode::ERROR_CODE, 9}}, 9, 5, 1},
        // Every check-out succeeded: all values are read, the check-in's code returned.
        {"last check-in", {{Call::CHECKIN_PARAM, 17, FailMode::ERROR_CODE, 9}}, 9, 17, 1},
        {"check-out before a failing check-in",
         {{Call::CHECKOUT_PARAM, 4, FailMode::ERROR_CODE, 7},
          {Call::CHECKIN_PARAM, 6, FailMode::ERROR_CODE, 9}},
         7, 4, 0},
        {"check-in before a failing check-out",
         {{Call::CHECKIN_PARAM, 3, FailMode::ERROR_CODE, 9},
          {Call::CHECKOUT_PARAM, 4, FailMode::ERROR_CODE, 7}},
         9, 3, 1},
    };
    for (const Case& c : cases) {
        Fetch f;
        f.host.set_float(PARAM_NOISE_THICKNESS, 20.0);
        for (const auto& fault : c.faults) {
            f.host.fail_nth(fault.call, static_cast<int>(fault.at), fault.mode, fault.code);
        }
        EXPECT_EQ(f.run(), c.expected) << c.what;
        EXPECT_EQ(f.host.call_count(Call::CHECKOUT_PARAM), c.checkouts) << c.what;
        EXPECT_EQ(f.host.call_count(Call::CHECKIN_PARAM), 17) << c.what;
        if (c.checkouts == 17) {
            EXPECT_EQ(f.ctx.noise_thickness, 20.0f) << c.what;  // read after the failure
        }
        // A refused check-in of a checked-out record leaves it out for the host.
        testhost::Counters counters = f.host.counters();
        EXPECT_EQ(counters.checked_out_params, c.left_out) << c.what;
        counters.checked_out_params = 0;
        EXPECT_TRUE(counters.all_zero()) << c.what;
    }
}

}  // namespace
