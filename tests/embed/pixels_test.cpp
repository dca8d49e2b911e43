// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <tuple>
#include <vector>

#include "embed/pixels.h"

namespace {

// Every sample value of a kind once over a few rows (a float image gets
// values beyond 0..1 and fractions), alpha varying on its own.
template <typename T>
std::vector<T> ramp(int width, int height, int channels, SampleKind kind) {
    std::vector<T> s(static_cast<size_t>(width) * height * channels);
    const double full = full_scale(kind);
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>((i * 7919) % 65536) / 65535.0;
        s[i] = kind == SampleKind::FLOAT ? static_cast<T>(t * 1.5 - 0.25) : static_cast<T>(t * full + 0.5);
    }
    return s;
}

template <typename T>
PixelView view(std::vector<T>& s, int width, int height, int channels, SampleKind kind, bool bottom_up) {
    PixelView v;
    const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(width) * channels * sizeof(T);
    v.data = bottom_up ? reinterpret_cast<uint8_t*>(s.data()) + row * (height - 1) : static_cast<void*>(s.data());
    v.row_bytes = bottom_up ? -row : row;
    v.width = width;
    v.height = height;
    v.kind = kind;
    v.channels = channels;
    return v;
}

// Each sample reaches the world as the sample functions map it, and comes
// back as they map it back, in rows stored either way and with or without
// alpha.
template <typename T>
void check_through_world(SampleKind kind) {
    const int width = 37, height = 11;
    for (const int channels : {4, 3}) {
        for (const bool bottom_up : {false, true}) {
            SCOPED_TRACE(testing::Message() << "channels " << channels << (bottom_up ? ", bottom up" : ""));
            std::vector<T> in = ramp<T>(width, height, channels, kind);
            const int depth = depth_for(kind);
            hostcore::World w = hostcore::make_world(depth, width, height, 8);
            world_from_pixels(view(in, width, height, channels, kind, bottom_up), w);
            std::vector<T> out(in.size());
            pixels_from_world(w, view(out, width, height, channels, kind, bottom_up));
            ASSERT_TRUE(w.padding_intact());
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    const int stored_row = bottom_up ? height - 1 - y : y;
                    const size_t i = (static_cast<size_t>(stored_row) * width + x) * channels;
                    float host[4];
                    if (depth == 8) {
                        const PF_Pixel8& p = w.at<PF_Pixel8>(x, y);
                        host[0] = p.red, host[1] = p.green, host[2] = p.blue, host[3] = p.alpha;
                    } else if (depth == 16) {
                        const PF_Pixel16& p = w.at<PF_Pixel16>(x, y);
                        host[0] = p.red, host[1] = p.green, host[2] = p.blue, host[3] = p.alpha;
                    } else {
                        const PF_PixelFloat& p = w.at<PF_PixelFloat>(x, y);
                        host[0] = p.red, host[1] = p.green, host[2] = p.blue, host[3] = p.alpha;
                    }
                    for (int c = 0; c < 4; ++c) {
                        const float sample = c < channels ? static_cast<float>(in[i + c]) : static_cast<float>(full_scale(kind));
                        const float expected = depth == 32 ? host_float_from_sample(sample, kind)
                                                           : static_cast<float>(host_integer_from_sample(sample, kind, depth));
                        ASSERT_EQ(host[c], expected) << x << "," << y << " channel " << c;
                        if (c < channels) {
                            ASSERT_EQ(static_cast<float>(out[i + c]), sample_from_host(host[c], depth, kind));
                        }
                    }
                }
            }
        }
    }
}

TEST(Pixels, SamplesReachTheWorldAndComeBackAsTheSampleFunctionsMapThem) {
    check_through_world<uint8_t>(SampleKind::UINT8);
    check_through_world<uint16_t>(SampleKind::UINT16);
    check_through_world<float>(SampleKind::FLOAT);
}

// Associated colour is straight inside: a premultiplied image gives the
// world its straight twin gives (integer samples within one step, the
// rounding of the association), and is associated again on the way out.
TEST(Pixels, PremultipliedColourIsStraightInTheWorld) {
    const int width = 64, height = 4;
    for (const SampleKind kind : {SampleKind::UINT8, SampleKind::UINT16, SampleKind::FLOAT}) {
        SCOPED_TRACE(testing::Message() << "depth " << depth_for(kind));
        const double full = full_scale(kind);
        std::vector<float> straight(static_cast<size_t>(width) * height * 4);
        std::vector<float> associated(straight.size());
        for (size_t i = 0; i < straight.size(); i += 4) {
            const double a = static_cast<double>(i / 4 % 17) / 16.0;
            for (int c = 0; c < 3; ++c) {
                const double v = static_cast<double>((i / 4 * (c + 3)) % 23) / 22.0;
                straight[i + c] = static_cast<float>(kind == SampleKind::FLOAT ? v : std::floor(v * full + 0.5));
                associated[i + c] = static_cast<float>(kind == SampleKind::FLOAT ? v * a : std::floor(v * a * full + 0.5));
            }
            straight[i + 3] = associated[i + 3] = static_cast<float>(kind == SampleKind::FLOAT ? a : a * full);
        }
        PixelView s = view(straight, width, height, 4, kind, false);
        PixelView p = view(associated, width, height, 4, kind, false);
        s.stored_as_float = p.stored_as_float = kind != SampleKind::FLOAT;
        p.premultiplied = true;
        const int depth = depth_for(kind);
        hostcore::World ws = hostcore::make_world(depth, width, height);
        hostcore::World wp = hostcore::make_world(depth, width, height);
        world_from_pixels(s, ws);
        world_from_pixels(p, wp);
        std::vector<float> back(associated.size());
        PixelView b = view(back, width, height, 4, kind, false);
        b.stored_as_float = s.stored_as_float;
        b.premultiplied = true;
        pixels_from_world(ws, b);
        const double step = kind == SampleKind::FLOAT ? 1e-6 : kind == SampleKind::UINT8 ? 1.0 : 2.0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const size_t i = (static_cast<size_t>(y) * width + x) * 4;
                const float a = straight[i + 3];
                for (int c = 0; c < 4; ++c) {
                    // Colour under no alpha is lost in association.
                    if (c < 3 && a == 0.0f) {
                        continue;
                    }
                    double vs, vp;
                    if (depth == 8) {
                        const PF_Pixel8 &ps = ws.at<PF_Pixel8>(x, y), &pp = wp.at<PF_Pixel8>(x, y);
                        const uint8_t cs[] = {ps.red, ps.green, ps.blue, ps.alpha}, cp[] = {pp.red, pp.green, pp.blue, pp.alpha};
                        vs = cs[c], vp = cp[c];
                    } else if (depth == 16) {
                        const PF_Pixel16 &ps = ws.at<PF_Pixel16>(x, y), &pp = wp.at<PF_Pixel16>(x, y);
                        const uint16_t cs[] = {ps.red, ps.green, ps.blue, ps.alpha}, cp[] = {pp.red, pp.green, pp.blue, pp.alpha};
                        vs = cs[c], vp = cp[c];
                    } else {
                        const PF_PixelFloat &ps = ws.at<PF_PixelFloat>(x, y), &pp = wp.at<PF_PixelFloat>(x, y);
                        const float cs[] = {ps.red, ps.green, ps.blue, ps.alpha}, cp[] = {pp.red, pp.green, pp.blue, pp.alpha};
                        vs = cs[c], vp = cp[c];
                    }
                    // The straight value an associated one stands for is known to
                    // within half a step over alpha.
                    const double slack = kind == SampleKind::FLOAT ? step : step * (0.5 * full / a + 1.0);
                    ASSERT_NEAR(vp, vs, slack) << x << "," << y << " channel " << c;
                    ASSERT_NEAR(back[i + c], associated[i + c], step) << x << "," << y << " channel " << c;
                }
            }
        }
    }
}

// A frame converted band by band (bands of uneven height, the last one
// short, rows stored either way) gives the world, and takes back the samples,
// of the frame converted whole; rows outside a band are left alone.
TEST(Pixels, BandsOfRowsConvertAsTheWholeFrame) {
    const int width = 29, height = 13;
    for (const SampleKind kind : {SampleKind::UINT8, SampleKind::UINT16, SampleKind::FLOAT}) {
        for (const bool bottom_up : {false, true}) {
            SCOPED_TRACE(testing::Message() << "depth " << depth_for(kind) << (bottom_up ? ", bottom up" : ""));
            const int depth = depth_for(kind);
            std::vector<float> in = ramp<float>(width, height, 4, kind);
            PixelView whole = view(in, width, height, 4, kind, false);
            whole.stored_as_float = kind != SampleKind::FLOAT;
            hostcore::World expected = hostcore::make_world(depth, width, height, 8);
            world_from_pixels(whole, expected);

            hostcore::World banded = hostcore::make_world(depth, width, height, 8);
            std::vector<float> back(in.size(), -1.0f);
            // Bands of 1, 3, 5, ... rows.
            for (int first = 0, height_of_band = 1; first < height; first += height_of_band, height_of_band += 2) {
                const int rows = std::min(height_of_band, height - first);
                std::vector<float> band(in.begin() + static_cast<std::ptrdiff_t>(first) * width * 4,
                                        in.begin() + static_cast<std::ptrdiff_t>(first + rows) * width * 4);
                PixelView v = view(band, width, rows, 4, kind, false);
                v.stored_as_float = whole.stored_as_float;
                world_rows_from_pixels(v, banded, first);
                std::vector<float> out(band.size());
                PixelView o = view(out, width, rows, 4, kind, bottom_up);
                o.stored_as_float = whole.stored_as_float;
                pixels_from_world_rows(banded, first, o);
                for (int y = 0; y < rows; ++y) {
                    const int stored = bottom_up ? rows - 1 - y : y;
                    std::copy_n(out.begin() + static_cast<std::ptrdiff_t>(stored) * width * 4, width * 4,
                                back.begin() + static_cast<std::ptrdiff_t>(first + y) * width * 4);
                }
            }
            ASSERT_TRUE(banded.padding_intact());
            EXPECT_EQ(banded.storage, expected.storage);
            std::vector<float> whole_back(in.size());
            PixelView wb = view(whole_back, width, height, 4, kind, false);
            wb.stored_as_float = whole.stored_as_float;
            pixels_from_world(expected, wb);
            EXPECT_EQ(back, whole_back);
        }
    }
}

TEST(Pixels, FitWorldKeepsAWorldThatFitsAndRemakesOneThatDoesNot) {
    hostcore::World w;
    fit_world(w, 8, 10, 6);
    ASSERT_NE(w.world.data, nullptr);
    void* const first = w.world.data;
    fit_world(w, 8, 10, 6);
    EXPECT_EQ(w.world.data, first);
    for (const auto& [depth, width, height] : {std::tuple{16, 10, 6}, {16, 11, 6}, {16, 11, 7}}) {
        fit_world(w, depth, width, height);
        EXPECT_EQ(w.depth, depth);
        EXPECT_EQ(w.world.width, width);
        EXPECT_EQ(w.world.height, height);
    }
}

}  // namespace
