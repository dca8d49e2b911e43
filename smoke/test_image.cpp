// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "smoke/test_image.h"

#include <cstdint>

namespace {

struct Rgba {
    double r, g, b, a;
};

// Over-composites a colour of coverage 0..1 onto `dst` (premultiplied).
void over(Rgba& dst, const Rgba& colour, double coverage) {
    const double a = colour.a * coverage;
    dst.r = colour.r * a + dst.r * (1.0 - a);
    dst.g = colour.g * a + dst.g * (1.0 - a);
    dst.b = colour.b * a + dst.b * (1.0 - a);
    dst.a = a + dst.a * (1.0 - a);
}

// The image at pixel (x, y) of a width × height layer. Only basic arithmetic,
// so every system computes the same values.
Rgba pixel_at(int x, int y, int width, int height) {
    Rgba p{0.0, 0.0, 0.0, 0.0};
    const double fx = (x + 0.5) / width;
    const double fy = (y + 0.5) / height;
    auto in_disc = [&](double cx, double cy, double radius) {
        const double dx = (fx - cx) * width;
        const double dy = (fy - cy) * height;
        return dx * dx + dy * dy <= radius * radius * width * width;
    };
    // A horizontal bar whose opacity ramps up from left to right.
    if (fy > 0.78 && fy < 0.9 && fx > 0.1 && fx < 0.9) over(p, {0.9, 0.8, 0.2, 1.0}, (fx - 0.1) / 0.8);
    // A large opaque disc.
    if (in_disc(0.32, 0.38, 0.2)) over(p, {0.95, 0.3, 0.15, 1.0}, 1.0);
    // A ring.
    if (in_disc(0.7, 0.35, 0.16) && !in_disc(0.7, 0.35, 0.09)) over(p, {0.2, 0.85, 0.35, 1.0}, 1.0);
    // A translucent rectangle overlapping the disc.
    if (fx > 0.4 && fx < 0.62 && fy > 0.5 && fy < 0.72) over(p, {0.25, 0.4, 0.95, 0.6}, 1.0);
    // Small dots of several sizes.
    for (int i = 0; i < 5; ++i) {
        if (in_disc(0.1 + 0.07 * i, 0.1, 0.01 + 0.008 * i)) over(p, {1.0, 1.0, 1.0, 1.0}, 1.0);
    }
    return p;
}

template <typename T>
T quantise(double v, double full) {
    return static_cast<T>(v * full + 0.5);
}

}  // namespace

void draw_test_image(hostcore::World& world) {
    const int width = world.world.width;
    const int height = world.world.height;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgba c = pixel_at(x, y, width, height);
            switch (world.depth) {
                case 8:
                    world.at<PF_Pixel8>(x, y) = {quantise<A_u_char>(c.a, 255), quantise<A_u_char>(c.r, 255),
                                                 quantise<A_u_char>(c.g, 255), quantise<A_u_char>(c.b, 255)};
                    break;
                case 16:
                    world.at<PF_Pixel16>(x, y) = {
                        quantise<A_u_short>(c.a, 32768), quantise<A_u_short>(c.r, 32768),
                        quantise<A_u_short>(c.g, 32768), quantise<A_u_short>(c.b, 32768)};
                    break;
                default:
                    world.at<PF_PixelFloat>(x, y) = {static_cast<float>(c.a), static_cast<float>(c.r),
                                                     static_cast<float>(c.g), static_cast<float>(c.b)};
                    break;
            }
        }
    }
}
