// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// Whole renders through the entry point, hashed byte for byte. The hashes
// were recorded from the plain engine before any speed work; every later
// change of the blur engine must leave them unchanged, at every bit depth and
// for any thread count. A changed hash means a changed picture: find the
// cause, never update the table to make the test pass.
#include <gtest/gtest.h>
#include <omp.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <string>

#include "host/entry_point.h"
#include "hostapi/param_indices.h"
#include "testhost/test_host.h"
#include "support/frames.h"

namespace {

using hostcore::World;
using hostcore::make_world;

// A photo-like frame: smooth colour gradients everywhere, a transparent hole
// and a half-transparent band, with the shapes of the other tests on top. At
// 32 bits some colours go above 1 and below 0, as float footage can.
void fill_photo(World& w) {
    const int width = w.world.width, height = w.world.height;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const float fx = static_cast<float>(x) / static_cast<float>(width);
            const float fy = static_cast<float>(y) / static_cast<float>(height);
            float c[4] = {0.2f + 0.7f * fx, 0.8f - 0.6f * fy, 0.5f + 0.4f * std::sin(7.0f * fx + 3.0f * fy), 1.0f};
            const float hx = fx - 0.6f, hy = fy - 0.3f;
            if (hx * hx + hy * hy < 0.01f) {
                c[3] = 0.0f;  // a hole
            } else if (fy > 0.7f && fy < 0.8f) {
                c[3] = 0.5f;
            }
            float shape[4];
            testframes::shape_colour(x, y, width, height, shape);
            if (shape[3] > 0.0f) {
                c[0] = shape[0], c[1] = shape[1], c[2] = shape[2], c[3] = 1.0f;
            }
            if (w.depth == 8) {
                w.at<PF_Pixel8>(x, y) = PF_Pixel8{static_cast<uint8_t>(c[3] * 255), static_cast<uint8_t>(c[0] * 255),
                                                  static_cast<uint8_t>(c[1] * 255), static_cast<uint8_t>(c[2] * 255)};
            } else if (w.depth == 16) {
                w.at<PF_Pixel16>(x, y) =
                    PF_Pixel16{static_cast<uint16_t>(c[3] * 32768), static_cast<uint16_t>(c[0] * 32768),
                               static_cast<uint16_t>(c[1] * 32768), static_cast<uint16_t>(c[2] * 32768)};
            } else {
                const float hdr = (x + y) % 11 == 0 ? 3.5f : 1.0f;
                const float negative = (x * 3 + y) % 13 == 0 ? -0.25f : 0.0f;
                w.at<PF_PixelFloat>(x, y) = PF_PixelFloat{c[3], c[0] * hdr, c[1] + negative, c[2]};
            }
        }
    }
}

struct GoldenCase {
    const char* name;
    int width;
    int height;
    bool photo;  // else shapes on transparency
    void (*set)(testhost::TestHost&, int width, int height);
    uint64_t hash[3];  // at 8, 16 and 32 bits
};

void base_params(testhost::TestHost& host, int width, int height) {
    host.set_frame(width, height);
    host.set_default_params();
    host.set_float(PARAM_QUALITY, 5.0);
}

const GoldenCase kCases[] = {
    {"zoom_clip_ellipse", 160, 120, false,
     [](testhost::TestHost& h, int w, int ht) {
         base_params(h, w, ht);
         h.set_popup(PARAM_BLUR_TYPE, BLUR_ZOOM);
         h.set_point(PARAM_CENTER, w * 0.45, ht * 0.55);
         h.set_slider(PARAM_OUTER_STRENGTH, 30);
         h.set_slider(PARAM_INNER_STRENGTH, 20);
         h.set_slider(PARAM_OUTER_EDGE_FADE, 10);
         h.set_slider(PARAM_INNER_EDGE_FADE, 5);
         h.set_float(PARAM_ELLIPSE_RATIO, 1.3);
         h.set_angle(PARAM_ELLIPSE_ANGLE, 20.0);
         h.set_checkbox(PARAM_REPEAT_BORDER, false);
     },
     {0x6f723c9a750c4542ull, 0x1377d257ca039ed4ull, 0xfa3e29457f5c6acdull}},
    {"zoom_repeat_variations_outside_center", 150, 100, true,
     [](testhost::TestHost& h, int w, int ht) {
         base_params(h, w, ht);
         h.set_popup(PARAM_BLUR_TYPE, BLUR_ZOOM);
         h.set_point(PARAM_CENTER, -30.0, ht * 0.3);
         h.set_slider(PARAM_OUTER_STRENGTH, 60);
         h.set_slider(PARAM_INNER_STRENGTH, 25);
         h.set_slider(PARAM_OUTER_EDGE_FADE, 8);
         h.set_slider(PARAM_INNER_EDGE_FADE, 12);
         h.set_checkbox(PARAM_REPEAT_BORDER, true);
         h.set_fixed_percent(PARAM_SIZE_VARIATION, 60.0);
         h.set_popup(PARAM_NOISE_TYPE, NOISE_SMOOTH);
         h.set_fixed_percent(PARAM_NOISE_VARIATION, 50.0);
         h.set_float(PARAM_NOISE_THICKNESS, 3.0);
         h.set_slider(PARAM_NOISE_SEED, 7);
         h.set_float(PARAM_BRIGHTNESS_GAIN, 1.2);
     },
     {0x24e2a6bbe502052cull, 0xf687bb848cb671a8ull, 0x653736291dcde5adull}},
    {"zoom_block_noise_photo", 128, 96, true,
     [](testhost::TestHost& h, int w, int ht) {
         base_params(h, w, ht);
         h.set_popup(PARAM_BLUR_TYPE, BLUR_ZOOM);
         h.set_point(PARAM_CENTER, w * 0.5, ht * 0.5);
         h.set_slider(PARAM_OUTER_STRENGTH, 100);
         h.set_slider(PARAM_INNER_STRENGTH, 100);
         h.set_slider(PARAM_OUTER_EDGE_FADE, 10);
         h.set_slider(PARAM_INNER_EDGE_FADE, 10);
         h.set_popup(PARAM_NOISE_TYPE, NOISE_BLOCK);
         h.set_fixed_percent(PARAM_NOISE_VARIATION, 70.0);
         h.set_float(PARAM_NOISE_THICKNESS, 5.0);
     },
     {0x3da43e0fb3350eadull, 0x09abaa7f49409b36ull, 0x90ce76cbdd1ba408ull}},
    {"rotation_quality5_fades", 140, 100, false,
     [](testhost::TestHost& h, int w, int ht) {
         base_params(h, w, ht);
         h.set_popup(PARAM_BLUR_TYPE, BLUR_ROTATION);
         h.set_point(PARAM_CENTER, w * 0.5, ht * 0.5);
         h.set_slider(PARAM_OUTER_STRENGTH, 100);
         h.set_slider(PARAM_INNER_STRENGTH, 100);
         h.set_slider(PARAM_OUTER_EDGE_FADE, 10);
         h.set_slider(PARAM_INNER_EDGE_FADE, 10);
     },
     {0x7aeb27e94662ccbcull, 0x608f5a87821b0206ull, 0x10f11ed53e9559d3ull}},
    {"rotation_wraps_the_ring", 64, 48, true,
     [](testhost::TestHost& h, int w, int ht) {
         base_params(h, w, ht);
         h.set_popup(PARAM_BLUR_TYPE, BLUR_ROTATION);
         h.set_float(PARAM_QUALITY, 1.0);  // 360 angles, 400 steps each way
         h.set_point(PARAM_CENTER, w * 0.4, ht * 0.6);
         h.set_slider(PARAM_OUTER_STRENGTH, 2000);
         h.set_slider(PARAM_INNER_STRENGTH, 2000);
         h.set_slider(PARAM_OUTER_EDGE_FADE, 100);
         h.set_slider(PARAM_INNER_EDGE_FADE, 40);
         h.set_checkbox(PARAM_REPEAT_BORDER, true);
         h.set_float(PARAM_ELLIPSE_RATIO, 2.0);
         h.set_angle(PARAM_ELLIPSE_ANGLE, -35.0);
     },
     {0x39e709f05e02b157ull, 0xf40861d0e11ea710ull, 0xe84dd9e78eaadf74ull}},
    {"rotation_quality8_variations", 96, 64, false,
     [](testhost::TestHost& h, int w, int ht) {
         base_params(h, w, ht);
         h.set_popup(PARAM_BLUR_TYPE, BLUR_ROTATION);
         h.set_float(PARAM_QUALITY, 8.0);
         h.set_point(PARAM_CENTER, w * 0.3, ht * 0.4);
         h.set_slider(PARAM_OUTER_STRENGTH, 300);
         h.set_slider(PARAM_INNER_STRENGTH, 150);
         h.set_slider(PARAM_OUTER_EDGE_FADE, 20);
         h.set_slider(PARAM_INNER_EDGE_FADE, 0);
         h.set_fixed_percent(PARAM_SIZE_VARIATION, 80.0);
         h.set_popup(PARAM_NOISE_TYPE, NOISE_SMOOTH);
         h.set_fixed_percent(PARAM_NOISE_VARIATION, 40.0);
         h.set_float(PARAM_NOISE_THICKNESS, 2.0);
     },
     {0x15cc59c5c9ba136eull, 0xb71e70cd7cd3dc74ull, 0xfc4c43b43c364215ull}},
};

// FNV-1a over the pixel bytes of every row (not the padding).
uint64_t pixel_hash(const World& w) {
    uint64_t hash = 1469598103934665603ull;
    const size_t row = static_cast<size_t>(w.world.width) * static_cast<size_t>(w.pixel_bytes());
    for (int y = 0; y < w.world.height; ++y) {
        const auto* p = static_cast<const uint8_t*>(w.world.data) + static_cast<int64_t>(y) * w.world.rowbytes;
        for (size_t i = 0; i < row; ++i) {
            hash = (hash ^ p[i]) * 1099511628211ull;
        }
    }
    return hash;
}

uint64_t render_hash(const GoldenCase& c, int depth) {
    testhost::TestHost host;
    host.entry = entryPointFunc;
    c.set(host, c.width, c.height);
    World in = make_world(depth, c.width, c.height, 8), out = make_world(depth, c.width, c.height, 4);
    if (c.photo) {
        fill_photo(in);
    } else {
        testframes::fill_shapes(in);
    }
    EXPECT_EQ(host.smart_render(in, out, depth), PF_Err_NONE) << c.name;
    EXPECT_TRUE(host.clean()) << c.name;
    return pixel_hash(out);
}

std::string hex(uint64_t v) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%016" PRIx64, v);
    return text;
}

TEST(GoldenRender, EveryCaseAtEveryDepthMatchesItsRecordedHash) {
    const int depths[3] = {8, 16, 32};
    for (const GoldenCase& c : kCases) {
        for (int d = 0; d < 3; ++d) {
            const uint64_t hash = render_hash(c, depths[d]);
            EXPECT_EQ(hex(hash), hex(c.hash[d])) << c.name << " at " << depths[d] << " bits";
        }
    }
}

TEST(GoldenRender, TheThreadCountDoesNotChangeTheResult) {
    const int saved = omp_get_max_threads();
    for (int threads : {1, 3}) {
        omp_set_num_threads(threads);
        for (int index : {0, 4}) {  // a zoom and a rotation, at 32 bits
            EXPECT_EQ(hex(render_hash(kCases[index], 32)), hex(kCases[index].hash[2]))
                << kCases[index].name << " with " << threads << " threads";
        }
    }
    omp_set_num_threads(saved);
}

}  // namespace
