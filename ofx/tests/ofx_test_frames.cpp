// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "ofx/tests/ofx_test_frames.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ofxtest {

namespace {

// A triangle wave from -1 to 1 of period 1: smooth enough for a noise layer,
// and the same bits on every system (no library function but floor).
double wave(double t) { return 4 * std::fabs(t - std::floor(t) - 0.5) - 1; }

}  // namespace

// Row 0 is the top row of the picture. The 2- and 4-byte samples go through memcpy because the
// byte buffer promises no alignment for them. x, y and c are not range-checked, so the caller
// keeps them inside the frame.
float sample_value(const Frame& f, int x, int y, int c) {
    const uint8_t* p = f.bytes.data() + static_cast<size_t>(y) * f.row_bytes() + static_cast<size_t>(x) * f.pixel_bytes();
    switch (f.kind) {
        case SampleKind::UINT8: return p[c];
        case SampleKind::UINT16: {
            uint16_t v;
            std::memcpy(&v, p + 2 * c, 2);
            return v;
        }
        case SampleKind::FLOAT: {
            float v;
            std::memcpy(&v, p + 4 * c, 4);
            return v;
        }
    }
    return 0;
}

// Integer kinds scale by their full range and round halves up: 0.5 becomes 127.5, stored as 128,
// in 8 bits and 32768 in 16 bits. Floats skip the clamp, so lights above 1 survive.
void set_sample(Frame& f, int x, int y, int c, double v) {
    uint8_t* p = f.bytes.data() + static_cast<size_t>(y) * f.row_bytes() + static_cast<size_t>(x) * f.pixel_bytes();
    switch (f.kind) {
        case SampleKind::UINT8: p[c] = static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); break;
        case SampleKind::UINT16: {
            const auto s = static_cast<uint16_t>(std::lround(std::clamp(v, 0.0, 1.0) * 65535));
            std::memcpy(p + 2 * c, &s, 2);
            break;
        }
        case SampleKind::FLOAT: {
            const auto s = static_cast<float>(v);
            std::memcpy(p + 4 * c, &s, 4);
            break;
        }
    }
}

// Shapes on transparency whose colour is not black, a soft-edged disc, a few
// lights (beyond 1 in float).
Frame make_image(SampleKind kind, int width, int height, int channels) {
    Frame f = make_frame(kind, channels, width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Alpha starts at 0 while the colour does not, so a blur that mixes in the colour of
            // clear pixels shows up in the result. Shapes below overwrite this in order, later
            // ones winning.
            double rgba[4] = {0.3 + 0.5 * ((x * 7 + y * 3) % 11) / 11.0, 0.2 + 0.6 * ((x + y * 5) % 7) / 7.0,
                              0.9 - 0.4 * ((x * 3 + y) % 5) / 5.0, 0.0};
            const double dx = x - width * 0.35, dy = y - height * 0.45;
            const double disc = std::min(width, height) * 0.25;
            if (dx * dx + dy * dy <= disc * disc) {
                rgba[0] = 0.9;
                rgba[1] = 0.35 + 0.5 * y / height;
                rgba[2] = 0.1;
                rgba[3] = 1.0;
            }
            if (x > width * 0.72 && x < width * 0.8 && y > height * 0.1 && y < height * 0.9) {
                rgba[0] = 0.2, rgba[1] = 0.45, rgba[2] = 1.0, rgba[3] = 1.0;
            }
            const double ex = x - width * 0.8, ey = y - height * 0.2;
            const double d = std::sqrt(ex * ex + ey * ey);
            // This shape replaces alpha alone and keeps the colour beneath. Alpha is 1 up to a
            // fifth of the radius, then falls to about 0.2 just inside the rim; where it overlaps
            // the blue bar it lowers the bar's alpha too.
            if (d < std::min(width, height) * 0.15) {
                rgba[3] = std::clamp(1.2 - d / (std::min(width, height) * 0.15), 0.0, 1.0);
            }
            // Integer division groups pixels into 3 by 3 blocks, and every seventh diagonal of
            // blocks in the bottom fifth is lit.
            if ((x / 3 + y / 3) % 7 == 0 && y > height * 0.8) {
                const double light = kind == SampleKind::FLOAT ? 4.0 : 1.0;
                rgba[0] = rgba[1] = rgba[2] = light;
                rgba[3] = 1.0;
            }
            if (channels == 3) {
                rgba[3] = 1.0;
            }
            for (int c = 0; c < channels; ++c) {
                set_sample(f, x, y, c, rgba[c]);
            }
        }
    }
    return f;
}

Frame make_noise(SampleKind kind, int width, int height) {
    Frame f = make_frame(kind, 4, width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The periods are 14 pixels across and 10 down. The product of the waves lies in
            // -1..1, so lum stays in 0..1: it is 1 at (0, 0) and 0 at (7, 0).
            const double lum = 0.5 + 0.5 * wave(x / 14.0) * wave(y / 10.0);
            const double rgba[4] = {lum, lum * 0.8, 1 - lum, 1.0};
            for (int c = 0; c < 4; ++c) {
                set_sample(f, x, y, c, rgba[c]);
            }
        }
    }
    return f;
}

}  // namespace ofxtest
