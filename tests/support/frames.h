// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// Small deterministic frames for tests: opaque discs and bars of several
// sizes on transparency, at any bit depth.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "testhost/test_host.h"

namespace testframes {

// Colour of pixel (x, y) as straight RGBA in 0..1, alpha 0 or 1.
inline void shape_colour(int x, int y, int width, int height, float rgba[4]) {
    const float cx = width * 0.35f, cy = height * 0.4f, r = std::min(width, height) * 0.22f;
    const float dx = x - cx, dy = y - cy;
    rgba[0] = rgba[1] = rgba[2] = rgba[3] = 0.0f;
    if (dx * dx + dy * dy <= r * r) {
        rgba[0] = 0.9f;
        rgba[1] = 0.3f + 0.5f * static_cast<float>(y) / static_cast<float>(height);
        rgba[2] = 0.1f;
        rgba[3] = 1.0f;
    } else if (x > width * 0.7f && x < width * 0.8f && y > height * 0.15f && y < height * 0.85f) {
        rgba[0] = 0.2f;
        rgba[1] = 0.4f;
        rgba[2] = 1.0f;
        rgba[3] = 1.0f;
    } else if ((x / 3 + y / 3) % 7 == 0 && y > height * 0.8f) {
        rgba[0] = rgba[1] = rgba[2] = 1.0f;
        rgba[3] = 1.0f;
    }
}

inline void fill_shapes(hostcore::World& w) {
    const int width = w.world.width, height = w.world.height;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            float c[4];
            shape_colour(x, y, width, height, c);
            if (w.depth == 8) {
                w.at<PF_Pixel8>(x, y) = PF_Pixel8{static_cast<uint8_t>(c[3] * 255), static_cast<uint8_t>(c[0] * 255),
                                                  static_cast<uint8_t>(c[1] * 255), static_cast<uint8_t>(c[2] * 255)};
            } else if (w.depth == 16) {
                w.at<PF_Pixel16>(x, y) =
                    PF_Pixel16{static_cast<uint16_t>(c[3] * 32768), static_cast<uint16_t>(c[0] * 32768),
                               static_cast<uint16_t>(c[1] * 32768), static_cast<uint16_t>(c[2] * 32768)};
            } else {
                w.at<PF_PixelFloat>(x, y) = PF_PixelFloat{c[3], c[0], c[1], c[2]};
            }
        }
    }
}

// Byte-wise equality of the pixel bytes of two worlds of one size and depth.
inline bool same_pixels(const hostcore::World& a, const hostcore::World& b) {
    if (a.world.width != b.world.width || a.world.height != b.world.height || a.depth != b.depth) {
        return false;
    }
    const size_t row = static_cast<size_t>(a.world.width) * static_cast<size_t>(a.pixel_bytes());
    for (int y = 0; y < a.world.height; ++y) {
        if (std::memcmp(static_cast<const uint8_t*>(a.world.data) + static_cast<int64_t>(y) * a.world.rowbytes,
                        static_cast<const uint8_t*>(b.world.data) + static_cast<int64_t>(y) * b.world.rowbytes,
                        row) != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace testframes
