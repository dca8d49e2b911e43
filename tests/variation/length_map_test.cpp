// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "variation/length_map.h"

#include <gtest/gtest.h>

#include <vector>

#include "hostapi/param_indices.h"
#include "testhost/test_host.h"

namespace {

// A width × height length map with its own planes, whose pixels sit at
// (origin_x, origin_y) in the layer space, and no noise until one is set.
struct LengthMapFixture {
    testhost::TestHost host;
    int32_t width;
    std::vector<float> size_map;
    std::vector<float> length_map;
    NoiseField field;
    LengthMap map;
    NoiseSource noise;

    LengthMapFixture(int32_t w, int32_t h, int origin_x = 0, int origin_y = 0)
        : width(w), size_map(static_cast<size_t>(w) * h, 1.0f), length_map(static_cast<size_t>(w) * h, -1.0f) {
        map.values = length_map.data();
        map.size_map = size_map.data();
        map.width = w;
        map.height = h;
        map.size_map_max = 1.0f;
        noise.origin_x = origin_x;
        noise.origin_y = origin_y;
    }
    ~LengthMapFixture() { release(field); }

    void build_field(bool smooth, float cell = 3.0f) {
        ASSERT_EQ(build(field, &host.in_data, map.width, map.height, cell, 0.0f, 1), PF_Err_NONE);
        noise.field = &field;
        noise.smooth = smooth;
    }
    template <typename Pixel>
    void build_map() {
        build_length_map<Pixel>(map, noise);
    }
    float at(int32_t x, int32_t y) const { return length_map[y * width + x]; }
};

// The factor as documented, evaluated left to right in float.
float factor(float size, float scale, float sv, float nv, float noise) {
    return (size * scale * sv + (1.0f - sv)) * ((1.0f - nv) + nv * noise);
}

TEST(LayerLuminance, WeightsInDouble) {
    EXPECT_EQ(layer_luminance(1.0f, 1.0f, 1.0f), 1.0f);
    EXPECT_EQ(layer_luminance(0.5f, 0.25f, 0.125f),
              static_cast<float>(0.299 * 0.5 + 0.587 * 0.25 + 0.114 * 0.125));
    EXPECT_EQ(layer_luminance(2.0f, -1.0f, 0.0f), static_cast<float>(0.299 * 2.0 - 0.587));
}

TEST(LengthMap, SizeVariationOffLeavesTheNoiseTermAlone) {
    for (bool smooth : {false, true}) {
        LengthMapFixture f(23, 17);
        f.build_field(smooth);
        f.map.size_variation = 0.0f;
        f.map.noise_variation = 0.75f;
        f.build_map<PF_Pixel8>();
        for (int32_t y = 0; y < 17; ++y) {
            for (int32_t x = 0; x < 23; ++x) {
                const float noise = sample(f.field, x, y, smooth);
                ASSERT_EQ(f.at(x, y), 0.25f + 0.75f * noise);
            }
        }
    }
}

TEST(LengthMap, FullSizeVariationScalesByObjectSize) {
    LengthMapFixture f(4, 1);
    f.size_map = {0.0f, 10.0f, 5.0f, 2.0f};
    f.map.size_map = f.size_map.data();
    f.map.size_map_max = 10.0f;
    f.map.size_variation = 100 * 0.01f;
    f.map.noise_variation = 0.5f;
    f.build_field(false, 100.0f);  // one cell covers the image
    f.build_map<PF_Pixel16>();
    const float noise_term = 0.5f + 0.5f * f.field.values[0];
    EXPECT_EQ(f.at(0, 0), 0.0f);                     // transparent
    EXPECT_EQ(f.at(1, 0), noise_term);               // the largest object
    EXPECT_FLOAT_EQ(f.at(2, 0), 0.5f * noise_term);  // half its size
    EXPECT_EQ(f.at(3, 0), factor(2.0f, 1.0f / 10.0f, 1.0f, 0.5f, f.field.values[0]));
}

TEST(LengthMap, NoOpaquePixelGivesTheSizeFloor) {
    LengthMapFixture f(5, 3);
    f.size_map.assign(15, 0.0f);
    f.map.size_map_max = 0.0f;  // scale falls back to 1
    f.map.size_variation = 0.3f;
    f.map.noise_variation = 0.0f;
    f.build_field(true);
    f.build_map<PF_PixelFloat>();
    for (float v : f.length_map) {
        EXPECT_EQ(v, 1.0f - 0.3f);
    }
}

TEST(LengthMap, ZeroNoiseVariationIgnoresTheNoise) {
    for (bool smooth : {false, true}) {
        LengthMapFixture f(16, 9);
        for (size_t i = 0; i < f.size_map.size(); ++i) {
            f.size_map[i] = static_cast<float>(i % 7);
        }
        f.map.size_map_max = 6.0f;
        f.map.size_variation = 0.6f;
        f.map.noise_variation = 0.0f;
        f.build_field(smooth);
        f.build_map<PF_Pixel8>();
        for (size_t i = 0; i < f.size_map.size(); ++i) {
            ASSERT_EQ(f.length_map[i], f.size_map[i] * (1.0f / 6.0f) * 0.6f + (1.0f - 0.6f));
        }
    }
}

TEST(LengthMap, BlockNoiseIsConstantOverACellOfOneObject) {
    LengthMapFixture f(20, 12);
    f.map.noise_variation = 1.0f;
    f.build_field(false, 4.0f);
    f.build_map<PF_Pixel8>();
    for (int32_t y = 0; y < 12; ++y) {
        for (int32_t x = 0; x < 20; ++x) {
            ASSERT_EQ(f.at(x, y), f.at(x / 4 * 4, y / 4 * 4));
            ASSERT_EQ(f.at(x, y), f.field.values[(y / 4) * f.field.cols + x / 4]);
        }
    }
}

TEST(LengthMap, LayerPassMapsThroughBothOrigins) {
    // Input at (3, 2) in the layer space, noise layer at (5, 1), 4 × 3 pixels.
    LengthMapFixture f(8, 6, 3, 2);
    hostcore::World layer = hostcore::make_world(8, 4, 3, 12, 5, 1);
    for (int32_t y = 0; y < 3; ++y) {
        for (int32_t x = 0; x < 4; ++x) {
            const auto v = static_cast<A_u_char>(10 + 20 * x + 60 * y);
            layer.at<PF_Pixel8>(x, y) = PF_Pixel8{255, v, v, v};
        }
    }
    f.noise.layer = &layer.world;
    f.map.noise_variation = 1.0f;
    f.build_map<PF_Pixel8>();
    for (int32_t y = 0; y < 6; ++y) {
        for (int32_t x = 0; x < 8; ++x) {
            const int32_t lx = 3 + x - 5;
            const int32_t ly = 2 + y - 1;
            float noise = 0.0f;
            if (lx >= 0 && lx < 4 && ly >= 0 && ly < 3) {
                const PF_Pixel8 p = layer.at<PF_Pixel8>(lx, ly);
                const float a = p.alpha * 0.003921569f;
                noise = layer_luminance(p.red * 0.003921569f * a, p.green * 0.003921569f * a,
                                        p.blue * 0.003921569f * a);
            }
            ASSERT_EQ(f.at(x, y), noise) << x << "," << y;
        }
    }
    EXPECT_EQ(f.at(0, 0), 0.0f);  // left of the layer
    EXPECT_GT(f.at(2, 0), 0.0f);  // the layer's pixel (0, 1)
    EXPECT_TRUE(layer.padding_intact());
}

TEST(LengthMap, LayerPixelsOnTheUnitScaleAtEveryDepth) {
    const float nv = 0.5f;
    {
        LengthMapFixture f(2, 1);
        hostcore::World layer = hostcore::make_world(8, 2, 1);
        layer.at<PF_Pixel8>(0, 0) = PF_Pixel8{255, 255, 255, 255};
        layer.at<PF_Pixel8>(1, 0) = PF_Pixel8{0, 255, 255, 255};  // fully transparent
        f.noise.layer = &layer.world;
        f.map.noise_variation = nv;
        f.build_map<PF_Pixel8>();
        EXPECT_NEAR(f.at(0, 0), 1.0f, 1e-6f);
        EXPECT_EQ(f.at(1, 0), 1.0f - nv);
    }
    {
        LengthMapFixture f(2, 1);
        hostcore::World layer = hostcore::make_world(16, 2, 1);
        layer.at<PF_Pixel16>(0, 0) = PF_Pixel16{32768, 32768, 32768, 32768};
        layer.at<PF_Pixel16>(1, 0) = PF_Pixel16{16384, 32768, 0, 0};
        f.noise.layer = &layer.world;
        f.map.noise_variation = nv;
        f.build_map<PF_Pixel16>();
        EXPECT_EQ(f.at(0, 0), factor(1.0f, 1.0f, 0.0f, nv, layer_luminance(1.0f, 1.0f, 1.0f)));
        EXPECT_EQ(f.at(1, 0), factor(1.0f, 1.0f, 0.0f, nv, layer_luminance(0.5f, 0.0f, 0.0f)));
    }
    {
        LengthMapFixture f(2, 1);
        hostcore::World layer = hostcore::make_world(32, 2, 1);
        layer.at<PF_PixelFloat>(0, 0) = PF_PixelFloat{1.0f, 3.0f, 3.0f, 3.0f};
        layer.at<PF_PixelFloat>(1, 0) = PF_PixelFloat{1.0f, -1.0f, -1.0f, -1.0f};
        f.noise.layer = &layer.world;
        f.map.noise_variation = nv;
        f.build_map<PF_PixelFloat>();
        const float above = layer_luminance(3.0f, 3.0f, 3.0f);
        const float below = layer_luminance(-1.0f, -1.0f, -1.0f);
        EXPECT_NEAR(above, 3.0f, 1e-6f);
        EXPECT_EQ(f.at(0, 0), factor(1.0f, 1.0f, 0.0f, nv, above));  // above 1
        EXPECT_EQ(f.at(1, 0), factor(1.0f, 1.0f, 0.0f, nv, below));  // below 1 - nv
        EXPECT_GT(f.at(0, 0), 1.0f);
        EXPECT_LT(f.at(1, 0), 1.0f - nv);
    }
}

TEST(LengthMap, NoUsableNoiseSourceGivesNoiseZero) {
    // Neither a noise field nor a usable layer (the Layer type without one).
    LengthMapFixture f(6, 4);
    f.map.noise_variation = 0.4f;
    f.map.size_variation = 0.5f;
    f.size_map.assign(24, 2.0f);
    f.map.size_map = f.size_map.data();
    f.map.size_map_max = 4.0f;
    f.build_map<PF_Pixel8>();
    for (float v : f.length_map) {
        EXPECT_EQ(v, factor(2.0f, 1.0f / 4.0f, 0.5f, 0.4f, 0.0f));
    }
}

}  // namespace
