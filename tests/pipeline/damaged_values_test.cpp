// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// Parameter values no range produces, as a damaged project can hold them,
// through the entry point: each renders exactly as the in-range value the
// effect takes in its place, or fails cleanly with PF_Err_OUT_OF_MEMORY
// leaving the copy of the input.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "host/entry_point.h"
#include "hostapi/param_indices.h"
#include "testhost/test_host.h"
#include "support/frames.h"
#include "support/render_setup.h"

namespace {

using Host = testhost::TestHost;
using hostcore::World;
using testframes::Look;

constexpr int kWidth = 16, kHeight = 12;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

using Setter = void (*)(Host&);

struct Rendered {
    PF_Err err;
    World in;
    World out;
};

// A float frame (exact comparisons) with every feature on; the rotation's
// strengths are kept short so that the sanitizer build stays quick.
Rendered render(Look look, Setter set) {
    Host host;
    testframes::prepare_host(host, kWidth, kHeight, look);
    if (look == Look::ROTATION_WITH_NOISE_LAYER) {
        host.set_slider(PARAM_OUTER_STRENGTH, 40);
        host.set_slider(PARAM_INNER_STRENGTH, 25);
    }
    World layer = hostcore::make_world(32, kWidth, kHeight);
    testframes::fill_shapes(layer);
    host.set_layer(PARAM_NOISE_LAYER, &layer);
    set(host);
    Rendered r{0, hostcore::make_world(32, kWidth, kHeight), hostcore::make_world(32, kWidth, kHeight, 8)};
    testframes::fill_shapes(r.in);
    r.err = host.smart_render(r.in, r.out, 32);
    EXPECT_TRUE(host.clean());
    EXPECT_TRUE(r.out.padding_intact());
    return r;
}

struct Equivalent {
    const char* name;
    bool zoom_only;  // the rotation's equivalent would take too many steps here
    Setter damaged;
    Setter in_range;
};

const Equivalent kEquivalents[] = {
    // Ellipse Ratio below 1 or not finite is a circle.
    {"ratio_just_below_one", false, [](Host& h) { h.set_float(PARAM_ELLIPSE_RATIO, 0.999999); },
     [](Host& h) { h.set_float(PARAM_ELLIPSE_RATIO, 1.0); }},
    {"ratio_half", false, [](Host& h) { h.set_float(PARAM_ELLIPSE_RATIO, 0.5); },
     [](Host& h) { h.set_float(PARAM_ELLIPSE_RATIO, 1.0); }},
    {"ratio_zero", false, [](Host& h) { h.set_float(PARAM_ELLIPSE_RATIO, 0.0); },
     [](Host& h) { h.set_float(PARAM_ELLIPSE_RATIO, 1.0); }},
    {"ratio_negative", false, [](Host& h) { h.set_float(PARAM_ELLIPSE_RATIO, -2.0); },
     [](Host& h) { h.set_float(PARAM_ELLIPSE_RATIO, 1.0); }},
    {"ratio_nan", false, [](Host& h) { h.set_float(PARAM_ELLIPSE_RATIO, kNaN); },
     [](Host& h) { h.set_float(PARAM_ELLIPSE_RATIO, 1.0); }},
    {"ratio_infinite", false, [](Host& h) { h.set_float(PARAM_ELLIPSE_RATIO, kInf); },
     [](Host& h) { h.set_float(PARAM_ELLIPSE_RATIO, 1.0); }},
    {"ratio_minus_infinite", false, [](Host& h) { h.set_float(PARAM_ELLIPSE_RATIO, -kInf); },
     [](Host& h) { h.set_float(PARAM_ELLIPSE_RATIO, 1.0); }},
    // Quality that is not finite, or not above 0, samples at the default step.
    {"quality_nan", false, [](Host& h) { h.set_float(PARAM_QUALITY, kNaN); },
     [](Host& h) { h.set_float(PARAM_QUALITY, 5.0); }},
    {"quality_infinite", false, [](Host& h) { h.set_float(PARAM_QUALITY, kInf); },
     [](Host& h) { h.set_float(PARAM_QUALITY, 5.0); }},
    {"quality_minus_infinite", false, [](Host& h) { h.set_float(PARAM_QUALITY, -kInf); },
     [](Host& h) { h.set_float(PARAM_QUALITY, 5.0); }},
    {"quality_zero", false, [](Host& h) { h.set_float(PARAM_QUALITY, 0.0); },
     [](Host& h) { h.set_float(PARAM_QUALITY, 5.0); }},
    // Counts beyond a falloff table hold the table's capacity.
    {"edge_fades_beyond_the_tables", false,
     [](Host& h) {
         h.set_slider(PARAM_OUTER_EDGE_FADE, INT32_MAX);
         h.set_slider(PARAM_INNER_EDGE_FADE, 1 << 30);
     },
     [](Host& h) {
         // Zoom fades hold 100 entries, rotation fades 1000 (5000 at Quality 5 are more).
         const bool zoom = h.params[PARAM_BLUR_TYPE].u.pd.value == BLUR_ZOOM;
         h.set_slider(PARAM_OUTER_EDGE_FADE, zoom ? 100 : 5000);
         h.set_slider(PARAM_INNER_EDGE_FADE, zoom ? 100 : 5000);
     }},
    {"strengths_beyond_the_tables", true,
     [](Host& h) {
         h.set_slider(PARAM_OUTER_STRENGTH, INT32_MAX);
         h.set_slider(PARAM_INNER_STRENGTH, 1 << 30);
     },
     [](Host& h) {
         h.set_slider(PARAM_OUTER_STRENGTH, 2000);
         h.set_slider(PARAM_INNER_STRENGTH, 2000);
     }},
};

TEST(DamagedValues, RenderExactlyAsTheirInRangeEquivalent) {
    for (const Equivalent& e : kEquivalents) {
        for (Look look : {Look::ZOOM_ALL_FEATURES, Look::ROTATION_WITH_NOISE_LAYER}) {
            if (e.zoom_only && look != Look::ZOOM_ALL_FEATURES) continue;
            SCOPED_TRACE(::testing::Message() << e.name << (look == Look::ZOOM_ALL_FEATURES ? " zoom" : " rotation"));
            const Rendered damaged = render(look, e.damaged);
            const Rendered in_range = render(look, e.in_range);
            ASSERT_EQ(damaged.err, PF_Err_NONE);
            ASSERT_EQ(in_range.err, PF_Err_NONE);
            EXPECT_FALSE(testframes::same_pixels(in_range.out, in_range.in));  // it did blur
            EXPECT_TRUE(testframes::same_pixels(damaged.out, in_range.out));
        }
    }
}

struct Unallocatable {
    const char* name;
    Setter set;
};

const Unallocatable kUnallocatable[] = {
    // More angles than a grid axis can address.
    {"quality_huge", [](Host& h) { h.set_float(PARAM_QUALITY, 1.0e30); }},
    // 720000 angles: addressable, but more than this host hands out in one handle.
    {"quality_beyond_the_host",
     [](Host& h) {
         h.set_float(PARAM_QUALITY, 2000.0);
         h.max_handle_bytes = uint64_t{64} << 20;
     }},
    // The largest Center a point holds, 32768 pixels away: a grid of some 10^9
    // bytes, more than this host hands out in one handle.
    {"center_beyond_the_host",
     [](Host& h) {
         h.params[PARAM_CENTER].u.td.x_value = INT32_MAX;
         h.max_handle_bytes = uint64_t{64} << 20;
     }},
};

TEST(DamagedValues, UnallocatableGridFailsWithOutOfMemoryAndTheInputCopy) {
    for (const Unallocatable& u : kUnallocatable) {
        for (Look look : {Look::ZOOM_ALL_FEATURES, Look::ROTATION_WITH_NOISE_LAYER}) {
            SCOPED_TRACE(::testing::Message() << u.name << (look == Look::ZOOM_ALL_FEATURES ? " zoom" : " rotation"));
            const Rendered r = render(look, u.set);
            EXPECT_EQ(r.err, PF_Err_OUT_OF_MEMORY);
            EXPECT_TRUE(testframes::same_pixels(r.out, r.in));
        }
    }
}

}  // namespace
