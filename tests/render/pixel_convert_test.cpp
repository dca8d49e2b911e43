// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// Host pixels to float planes and back: scales, truncation, gain and clamps,
// and that the bytes behind each row's last pixel stay untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "testhost/test_host.h"
#include "blur/run_blur.h"
#include "render/pack_result.h"
#include "render/pixel_traits.h"
#include "render/unpack_source.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

template <typename Pixel>
constexpr int depth_of() {
    return sizeof(Pixel) == 4 ? 8 : sizeof(Pixel) == 8 ? 16 : 32;
}

// Planes for a world, and a context that points at them.
struct Planes {
    std::vector<float> source;
    std::vector<float> accum;
    RenderContext ctx;
    Planes(int width, int height, float gain = 1.0f)
        : source(static_cast<size_t>(width) * height * 4, -7.0f),
          accum(static_cast<size_t>(width) * height * 4, -7.0f) {
        ctx.source = source.data();
        ctx.brightness_gain = gain;
    }
};

// Every pixel of `world` packed from the planes' accum, handed over as the
// blur hands its pixels: at most kSinkPixels of a row at a time.
template <typename Pixel>
void pack_plane(Planes& planes, PF_EffectWorld& world) {
    PackTarget target{&world, planes.ctx.brightness_gain};
    for (int y = 0; y < world.height; ++y) {
        for (int x = 0; x < world.width; x += kSinkPixels) {
            const int count = std::min(world.width - x, kSinkPixels);
            pack_pixels<Pixel>(&target, x, y, count,
                               planes.accum.data() + (static_cast<size_t>(y) * world.width + x) * 4);
        }
    }
}

// Packs one accum pixel (red, green, blue, alpha) into a padded 1 × 1 world.
template <typename Pixel>
Pixel pack_one(float r, float g, float b, float a, float gain) {
    Planes planes(1, 1, gain);
    planes.accum = {r, g, b, a};
    hostcore::World out = hostcore::make_world(depth_of<Pixel>(), 1, 1, 12);
    pack_plane<Pixel>(planes, out.world);
    EXPECT_TRUE(out.padding_intact());
    return out.at<Pixel>(0, 0);
}

// Every 8-bit value, and every 16-bit value up to full, survives unpack and
// pack with gain 1; full unpacks to exactly 1.
template <typename Pixel>
void expect_round_trips(int full) {
    const int count = full + 1;
    hostcore::World in = hostcore::make_world(depth_of<Pixel>(), count, 1, 6);
    hostcore::World out = hostcore::make_world(depth_of<Pixel>(), count, 1, 6);
    for (int v = 0; v < count; ++v) {
        Pixel& p = in.at<Pixel>(v, 0);
        using Channel = typename PixelTraits<Pixel>::Channel;
        p.alpha = static_cast<Channel>(v);
        p.red = static_cast<Channel>(full - v);
        p.green = static_cast<Channel>(v);
        p.blue = static_cast<Channel>(v / 2);
    }
    Planes planes(count, 1);
    unpack_source<Pixel>(planes.ctx, in.world);
    EXPECT_EQ(planes.source[static_cast<size_t>(full) * 4 + 3], 1.0f);
    planes.accum = planes.source;
    pack_plane<Pixel>(planes, out.world);
    for (int v = 0; v < count; ++v) {
        const Pixel& p = out.at<Pixel>(v, 0);
        ASSERT_EQ(p.alpha, v);
        ASSERT_EQ(p.red, full - v);
        ASSERT_EQ(p.green, v);
        ASSERT_EQ(p.blue, v / 2);
    }
    EXPECT_TRUE(in.padding_intact());
    EXPECT_TRUE(out.padding_intact());
}

TEST(PixelConvert, EveryEightBitValueRoundTrips) { expect_round_trips<PF_Pixel8>(255); }
TEST(PixelConvert, EverySixteenBitValueRoundTrips) { expect_round_trips<PF_Pixel16>(32768); }

TEST(PixelConvert, UnpackScalesIntoRgbaOrder) {
    hostcore::World in8 = hostcore::make_world(8, 1, 1);
    in8.at<PF_Pixel8>(0, 0) = PF_Pixel8{255, 51, 0, 128};  // alpha, red, green, blue
    Planes p8(1, 1);
    unpack_source<PF_Pixel8>(p8.ctx, in8.world);
    EXPECT_EQ(p8.source, (std::vector<float>{51.0f * 0.003921569f, 0.0f, 128.0f * 0.003921569f, 1.0f}));

    hostcore::World in16 = hostcore::make_world(16, 1, 1);
    in16.at<PF_Pixel16>(0, 0) = PF_Pixel16{32768, 16384, 1, 65535};
    Planes p16(1, 1);
    unpack_source<PF_Pixel16>(p16.ctx, in16.world);
    EXPECT_EQ(p16.source, (std::vector<float>{0.5f, 0x1p-15f, 65535.0f / 32768.0f, 1.0f}));

    // Float channels pass unchanged, also beyond 0..1.
    hostcore::World inf = hostcore::make_world(32, 1, 1);
    inf.at<PF_PixelFloat>(0, 0) = PF_PixelFloat{2.5f, 3.0f, -0.25f, 0.1f};
    Planes pf(1, 1);
    unpack_source<PF_PixelFloat>(pf.ctx, inf.world);
    EXPECT_EQ(pf.source, (std::vector<float>{3.0f, -0.25f, 0.1f, 2.5f}));
}

// Expected stored channel per depth; compared exactly.
struct PackCase {
    const char* what;
    float r, g, b, a, gain;
    int r8, g8, b8, a8;
    int r16, g16, b16, a16;
    float rf, gf, bf, af;  // NaN: expect NaN
};

template <typename Pixel>
void expect_pack(const PackCase& c, int r, int g, int b, int a) {
    const Pixel p = pack_one<Pixel>(c.r, c.g, c.b, c.a, c.gain);
    EXPECT_EQ(p.red, r) << c.what;
    EXPECT_EQ(p.green, g) << c.what;
    EXPECT_EQ(p.blue, b) << c.what;
    EXPECT_EQ(p.alpha, a) << c.what;
}

void expect_float(float actual, float expected, const char* what) {
    if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(actual)) << what;
    } else {
        EXPECT_EQ(actual, expected) << what;
    }
}

TEST(PixelConvert, PackAppliesGainTruncatesAndClamps) {
    const PackCase cases[] = {
        {"half truncates", 0.5f, 0.5f, 0.5f, 0.5f, 1.0f,
         127, 127, 127, 127, 16384, 16384, 16384, 16384, 0.5f, 0.5f, 0.5f, 0.5f},
        {"gain 2 clamps colour, not alpha", 0.6f, 0.25f, 0.0f, 0.6f, 2.0f,
         255, 127, 0, 153, 32768, 16384, 0, 19660, 1.0f, 0.5f, 0.0f, 0.6f},
        {"colour above 1 clamps, alpha above 1 only where stored as integer", 3.0f, 1.0f, 0.9999f, 3.0f, 1.0f,
         255, 255, 254, 255, 32768, 32768, 32764, 32768, 1.0f, 1.0f, 0.9999f, 3.0f},
        {"negative values store 0", -0.5f, -0.001f, -3.0f, -0.5f, 1.0f,
         0, 0, 0, 0, 0, 0, 0, 0, -0.5f, -0.001f, -3.0f, -0.5f},
        {"gain 0", 0.7f, 0.7f, 0.7f, 0.7f, 0.0f,
         0, 0, 0, 178, 0, 0, 0, 22937, 0.0f, 0.0f, 0.0f, 0.7f},
        {"NaN stores 0 in integers", kNaN, 0.2f, kNaN, kNaN, 1.0f,
         0, 51, 0, 0, 0, 6553, 0, 0, kNaN, 0.2f, kNaN, kNaN},
    };
    for (const PackCase& c : cases) {
        expect_pack<PF_Pixel8>(c, c.r8, c.g8, c.b8, c.a8);
        expect_pack<PF_Pixel16>(c, c.r16, c.g16, c.b16, c.a16);
        const PF_PixelFloat p = pack_one<PF_PixelFloat>(c.r, c.g, c.b, c.a, c.gain);
        expect_float(p.red, c.rf, c.what);
        expect_float(p.green, c.gf, c.what);
        expect_float(p.blue, c.bf, c.what);
        expect_float(p.alpha, c.af, c.what);
    }
}

// Many rows with padding and a non-zero origin, across the thread team:
// every pixel written, no byte behind a row's pixels touched.
template <typename Pixel>
void expect_padded_world_converted() {
    const int width = 37;
    const int height = 53;
    hostcore::World in = hostcore::make_world(depth_of<Pixel>(), width, height, 12, -4, 9);
    hostcore::World out = hostcore::make_world(depth_of<Pixel>(), width, height, 4);
    using Channel = typename PixelTraits<Pixel>::Channel;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            Pixel& p = in.at<Pixel>(x, y);
            const int v = (x * 7 + y * 3) % 200;
            p.alpha = static_cast<Channel>(PixelTraits<Pixel>::is_float ? v / 200.0f : v);
            p.red = static_cast<Channel>(PixelTraits<Pixel>::is_float ? v / 400.0f : v / 2);
            p.green = p.alpha;
            p.blue = p.red;
        }
    }
    Planes planes(width, height);
    unpack_source<Pixel>(planes.ctx, in.world);
    planes.accum = planes.source;
    pack_plane<Pixel>(planes, out.world);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            ASSERT_EQ(out.at<Pixel>(x, y).alpha, in.at<Pixel>(x, y).alpha);
            ASSERT_EQ(out.at<Pixel>(x, y).red, in.at<Pixel>(x, y).red);
            ASSERT_EQ(out.at<Pixel>(x, y).blue, in.at<Pixel>(x, y).blue);
        }
    }
    EXPECT_TRUE(in.padding_intact());
    EXPECT_TRUE(out.padding_intact());
}

TEST(PixelConvert, PaddedWorldsConvertEveryPixelAndKeepPadding) {
    expect_padded_world_converted<PF_Pixel8>();
    expect_padded_world_converted<PF_Pixel16>();
    expect_padded_world_converted<PF_PixelFloat>();
}

TEST(PixelConvert, EmptyWorldsTouchNothing) {
    Planes planes(0, 0);
    hostcore::World world = hostcore::make_world(8, 0, 0);
    unpack_source<PF_Pixel8>(planes.ctx, world.world);
    pack_plane<PF_Pixel8>(planes, world.world);
    EXPECT_TRUE(world.padding_intact());
}

}  // namespace
