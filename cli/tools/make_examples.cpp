// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// Writes the example images of examples/: opaque shapes of several sizes on
// transparency (8-bit and 16-bit PNG), bright lights on transparency (half
// float OpenEXR, associated alpha as the format stores it) and an opaque
// photo-like landscape (8-bit PNG). Everything is computed from fixed
// formulas and a hash, so every run writes the same pixels.
//
// Usage: qel-make-examples FOLDER
#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr double kPi = 3.14159265358979323846;

struct Rgba {
    double r = 0, g = 0, b = 0, a = 0;
};

// Straight-colour "over" of `top` onto `under`.
Rgba over(const Rgba& top, const Rgba& under) {
    const double a = top.a + under.a * (1 - top.a);
    if (a <= 0) {
        return {};
    }
    auto mix = [&](double t, double u) { return (t * top.a + u * under.a * (1 - top.a)) / a; };
    return {mix(top.r, under.r), mix(top.g, under.g), mix(top.b, under.b), a};
}

uint32_t hash(int x, int y, uint32_t seed) {
    uint32_t h = static_cast<uint32_t>(x) * 0x8da6b343u ^ static_cast<uint32_t>(y) * 0xd8163841u ^
                 seed * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return h;
}

double hash01(int x, int y, uint32_t seed) { return (hash(x, y, seed) & 0xffffff) / 16777216.0; }

double value_noise(double x, double y, uint32_t seed) {
    const int xi = static_cast<int>(std::floor(x));
    const int yi = static_cast<int>(std::floor(y));
    const double fx = x - xi, fy = y - yi;
    const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const double a = hash01(xi, yi, seed), b = hash01(xi + 1, yi, seed);
    const double c = hash01(xi, yi + 1, seed), d = hash01(xi + 1, yi + 1, seed);
    return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

double fbm(double x, double y, uint32_t seed, int octaves = 5) {
    double sum = 0, amp = 0.5, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += amp * value_noise(x, y, seed + static_cast<uint32_t>(o) * 101u);
        norm += amp;
        x *= 2.03;
        y *= 2.03;
        amp *= 0.5;
    }
    return sum / norm;
}

// Coverage of a pixel by a shape, from 4 × 4 samples.
double coverage(int px, int py, const std::function<bool(double, double)>& inside) {
    int hits = 0;
    for (int sy = 0; sy < 4; ++sy) {
        for (int sx = 0; sx < 4; ++sx) {
            hits += inside(px + (sx + 0.5) / 4.0, py + (sy + 0.5) / 4.0) ? 1 : 0;
        }
    }
    return hits / 16.0;
}

std::function<bool(double, double)> disc(double cx, double cy, double r) {
    return [=](double x, double y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; };
}

std::function<bool(double, double)> rotated_square(double cx, double cy, double half, double deg) {
    const double c = std::cos(deg * kPi / 180), s = std::sin(deg * kPi / 180);
    return [=](double x, double y) {
        const double u = (x - cx) * c + (y - cy) * s, v = -(x - cx) * s + (y - cy) * c;
        return std::abs(u) <= half && std::abs(v) <= half;
    };
}

std::function<bool(double, double)> star(double cx, double cy, double r_out, double r_in, int points) {
    return [=](double x, double y) {
        const double dx = x - cx, dy = y - cy;
        const double r = std::sqrt(dx * dx + dy * dy);
        double ang = std::atan2(dy, dx) + kPi / 2;
        const double sector = 2 * kPi / points;
        ang = std::fmod(std::fmod(ang, sector) + sector, sector);
        const double t = std::abs(ang - sector / 2) / (sector / 2);  // 1 at a tip, 0 between
        return r <= r_in + (r_out - r_in) * t;
    };
}

struct Shape {
    std::function<bool(double, double)> inside;
    Rgba colour;
};

using Image = std::vector<Rgba>;

bool write(const std::string& path, const Image& img, OIIO::TypeDesc type, int channels,
           bool associated) {
    std::vector<float> data(static_cast<size_t>(kWidth) * kHeight * channels);
    for (size_t p = 0; p < img.size(); ++p) {
        const Rgba& c = img[p];
        const double k = associated ? c.a : 1.0;
        float* d = &data[p * channels];
        d[0] = static_cast<float>(c.r * k);
        d[1] = static_cast<float>(c.g * k);
        d[2] = static_cast<float>(c.b * k);
        if (channels == 4) {
            d[3] = static_cast<float>(c.a);
        }
    }
    OIIO::ImageSpec spec(kWidth, kHeight, channels, type);
    if (channels == 4) {
        spec.alpha_channel = 3;
        if (!associated) {
            spec.attribute("oiio:UnassociatedAlpha", 1);
        }
    }
    if (type == OIIO::TypeDesc::HALF) {
        spec.attribute("compression", "zip");
        spec.attribute("DateTime", "2000:01:01 00:00:00");  // a fixed stamp keeps the file reproducible
    }
    auto out = OIIO::ImageOutput::create(path);
    if (!out || !out->open(path, spec) || !out->write_image(OIIO::TypeDesc::FLOAT, data.data()) ||
        !out->close()) {
        std::fprintf(stderr, "qel-make-examples: cannot write %s: %s\n", path.c_str(),
                     OIIO::geterror().c_str());
        return false;
    }
    return true;
}

Image render_shapes(const std::vector<Shape>& shapes) {
    Image img(static_cast<size_t>(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            Rgba px;
            for (const Shape& s : shapes) {
                Rgba c = s.colour;
                c.a *= coverage(x, y, s.inside);
                if (c.a > 0) {
                    px = over(c, px);
                }
            }
            img[static_cast<size_t>(y) * kWidth + x] = px;
        }
    }
    return img;
}

// Opaque shapes of several sizes, flat colours, on transparency.
Image shapes() {
    return render_shapes({
        {disc(92, 112, 56), {1.0, 0.55, 0.1, 1}},
        {rotated_square(226, 70, 33, 20), {0.2, 0.5, 1.0, 1}},
        {star(238, 178, 44, 20, 5), {0.3, 0.85, 0.35, 1}},
        {disc(38, 28, 5), {0.95, 0.9, 0.2, 1}},
        {disc(158, 30, 9), {0.9, 0.2, 0.7, 1}},
        {disc(168, 198, 13), {0.1, 0.8, 0.9, 1}},
        {disc(296, 120, 6), {1, 1, 1, 1}},
        {disc(32, 204, 10), {0.95, 0.2, 0.2, 1}},
        {disc(122, 210, 4), {1.0, 0.85, 0.3, 1}},
        {rotated_square(140, 140, 7, 45), {0.7, 0.4, 1.0, 1}},
    });
}

// Shapes with smooth colour ramps, for 16 bits a channel.
Image gradient_shapes() {
    Image img(static_cast<size_t>(kWidth) * kHeight);
    struct Ball {
        double cx, cy, r;
        Rgba core, rim;
    };
    const Ball balls[] = {
        {150, 118, 70, {1.0, 0.97, 0.85, 1}, {0.55, 0.1, 0.35, 1}},
        {262, 62, 30, {0.85, 1.0, 0.95, 1}, {0.05, 0.35, 0.55, 1}},
        {58, 190, 22, {1.0, 0.95, 0.6, 1}, {0.6, 0.3, 0.0, 1}},
        {270, 190, 12, {0.9, 0.9, 1.0, 1}, {0.2, 0.2, 0.6, 1}},
    };
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            Rgba px;
            for (const Ball& b : balls) {
                const double cov = coverage(x, y, disc(b.cx, b.cy, b.r));
                if (cov <= 0) {
                    continue;
                }
                // Lit from the upper left.
                const double d = std::hypot(x + 0.5 - (b.cx - b.r * 0.35), y + 0.5 - (b.cy - b.r * 0.35));
                const double t = std::clamp(d / (b.r * 1.35), 0.0, 1.0);
                const double k = t * t;
                Rgba c{b.core.r + (b.rim.r - b.core.r) * k, b.core.g + (b.rim.g - b.core.g) * k,
                       b.core.b + (b.rim.b - b.core.b) * k, cov};
                px = over(c, px);
            }
            img[static_cast<size_t>(y) * kWidth + x] = px;
        }
    }
    return img;
}

// Bright lights above 1.0 and a glowing ring, on transparency.
Image lights() {
    Image img(static_cast<size_t>(kWidth) * kHeight);
    struct Light {
        double cx, cy, r;
        double red, green, blue;
    };
    std::vector<Light> lights;
    for (int i = 0; i < 9; ++i) {
        const double t = i / 8.0;
        lights.push_back({30 + t * 260, 200 - 60 * std::sin(t * kPi), 3.0 + 2.0 * hash01(i, 1, 7),
                          4.0, 2.2 + 1.5 * t, 0.8 + 2.5 * t});
    }
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            Rgba px;
            // A neon ring.
            const double ring = coverage(x, y, [](double u, double v) {
                const double r = std::hypot(u - 160, v - 95);
                return r >= 52 && r <= 57;
            });
            if (ring > 0) {
                px = over({2.5, 0.4, 2.0, ring}, px);
            }
            for (const Light& l : lights) {
                const double cov = coverage(x, y, disc(l.cx, l.cy, l.r));
                if (cov > 0) {
                    px = over({l.red, l.green, l.blue, cov}, px);
                }
            }
            img[static_cast<size_t>(y) * kWidth + x] = px;
        }
    }
    return img;
}

// An opaque landscape: sky, sun, clouds, hazy mountains, hills with trees
// and a lake that mirrors them, with a little grain.
Rgba landscape_above(double x, double y) {
    const double horizon = 150;
    const double t = std::clamp(y / horizon, 0.0, 1.0);
    Rgba c{0.22 + 0.73 * t * t, 0.42 + 0.36 * t * t, 0.78 - 0.25 * t * t, 1};
    // Sun and its glow.
    const double ds = std::hypot(x - 236, y - 74);
    const double glow = std::exp(-ds / 28.0) * 0.6;
    c.r = std::min(1.0, c.r + glow);
    c.g = std::min(1.0, c.g + glow * 0.85);
    c.b = std::min(1.0, c.b + glow * 0.55);
    if (ds < 13) {
        c = {1.0, 0.97, 0.86, 1};
    }
    // Clouds.
    const double cl = fbm(x * 0.012, y * 0.04, 11);
    const double cloud = std::clamp((cl - 0.52) * 4.0, 0.0, 1.0) * std::clamp((110 - y) / 50.0, 0.0, 1.0);
    c = over({0.98, 0.96, 0.94, cloud * 0.85}, c);
    // Mountains in haze.
    const double ridge = 118 - 46 * fbm(x * 0.009, 0.5, 23, 6);
    if (y >= ridge) {
        const double shade = fbm(x * 0.05, y * 0.05, 31);
        c = {0.38 + 0.12 * shade, 0.42 + 0.12 * shade, 0.58 + 0.1 * shade, 1};
    }
    // Hills.
    const double hill = 160 - 22 * fbm(x * 0.015 + 3.7, 1.5, 41, 4);
    if (y >= hill) {
        const double tex = fbm(x * 0.08, y * 0.08, 53);
        const double depth = std::clamp((y - hill) / 40.0, 0.0, 1.0);
        c = {0.18 + 0.16 * tex + 0.05 * depth, 0.36 + 0.2 * tex - 0.05 * depth, 0.14 + 0.08 * tex, 1};
    }
    // Conifers standing on the hills.
    for (int i = 0; i < 14; ++i) {
        const double tx = 8 + i * 23.5 + 9 * hash01(i, 3, 5);
        const double base = 160 - 22 * fbm(tx * 0.015 + 3.7, 1.5, 41, 4) + 6;
        const double h = 18 + 20 * hash01(i, 4, 5);
        const double half = h * 0.28 * (y - (base - h)) / h;
        if (y >= base - h && y <= base && std::abs(x - tx) <= half) {
            const double tex = hash01(static_cast<int>(x), static_cast<int>(y), 61);
            c = {0.06 + 0.05 * tex, 0.18 + 0.08 * tex, 0.1 + 0.04 * tex, 1};
        }
    }
    return c;
}

Image photo() {
    Image img(static_cast<size_t>(kWidth) * kHeight);
    const double shore = 192;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            Rgba c;
            if (y < shore) {
                c = landscape_above(x + 0.5, y + 0.5);
            } else {
                // Mirror image with ripples, darkened and tinted by the water.
                const double ripple = 2.5 * std::sin(y * 0.9 + fbm(x * 0.05, y * 0.3, 71) * 6);
                const Rgba m = landscape_above(x + 0.5 + ripple, 2 * shore - (y + 0.5));
                const double depth = (y - shore) / (kHeight - shore);
                c = {m.r * 0.55 + 0.05, m.g * 0.6 + 0.1, m.b * 0.65 + 0.16 + 0.05 * depth, 1};
            }
            const double grain = (hash01(x, y, 97) - 0.5) * 0.025;
            c.r = std::clamp(c.r + grain, 0.0, 1.0);
            c.g = std::clamp(c.g + grain, 0.0, 1.0);
            c.b = std::clamp(c.b + grain, 0.0, 1.0);
            img[static_cast<size_t>(y) * kWidth + x] = c;
        }
    }
    return img;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qel-make-examples FOLDER\n");
        return 2;
    }
    const std::string dir = argv[1];
    bool ok = write(dir + "/shapes.png", shapes(), OIIO::TypeDesc::UINT8, 4, false);
    ok = write(dir + "/shapes16.png", gradient_shapes(), OIIO::TypeDesc::UINT16, 4, false) && ok;
    ok = write(dir + "/lights.exr", lights(), OIIO::TypeDesc::HALF, 4, true) && ok;
    ok = write(dir + "/photo.png", photo(), OIIO::TypeDesc::UINT8, 3, false) && ok;
    return ok ? 0 : 1;
}
