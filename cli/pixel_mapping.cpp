// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "cli/pixel_mapping.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace {

// Images of fewer pixels are converted on one thread: starting the others
// would cost more than it saves.
constexpr int64_t kParallelPixels = 1 << 16;

double host_full(int depth) { return depth == 8 ? 255.0 : 32768.0; }

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// Round half up: the values here are never negative.
double round_nearest(double v) { return std::floor(v + 0.5); }

// The host value of every whole file value 0 .. full of an integer kind, as
// host_integer_from_file gives it; values with fractions (after averaging)
// take the function itself.
std::vector<int> host_table(SampleKind kind, int depth) {
    std::vector<int> table;
    if (kind != SampleKind::FLOAT && depth != 32) {
        table.resize(static_cast<size_t>(full_scale(kind)) + 1);
        for (size_t v = 0; v < table.size(); ++v) {
            table[v] = host_integer_from_file(static_cast<float>(v), kind, depth);
        }
    }
    return table;
}

template <typename Pixel>
void fill_world(hostcore::World& w, const PixelImage& image, int depth) {
    const std::vector<int> table = host_table(image.kind, depth);
    auto host_integer = [&](float v) {
        if (v >= 0.0f && v < static_cast<float>(table.size())) {
            const int whole = static_cast<int>(v);
            if (static_cast<float>(whole) == v) {
                return table[static_cast<size_t>(whole)];
            }
        }
        return host_integer_from_file(v, image.kind, depth);
    };
    // Each pixel on its own: the rows are shared among the threads.
#pragma omp parallel for schedule(static) if (static_cast<int64_t>(image.width) * image.height >= kParallelPixels)
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const float* s = &image.rgba[(static_cast<size_t>(y) * image.width + x) * 4];
            Pixel& p = w.at<Pixel>(x, y);
            if constexpr (std::is_same_v<Pixel, PF_PixelFloat>) {
                p.red = host_float_from_file(s[0], image.kind);
                p.green = host_float_from_file(s[1], image.kind);
                p.blue = host_float_from_file(s[2], image.kind);
                p.alpha = host_float_from_file(s[3], image.kind);
            } else {
                using Channel = decltype(p.red);
                p.red = static_cast<Channel>(host_integer(s[0]));
                p.green = static_cast<Channel>(host_integer(s[1]));
                p.blue = static_cast<Channel>(host_integer(s[2]));
                p.alpha = static_cast<Channel>(host_integer(s[3]));
            }
        }
    }
}

template <typename Pixel>
const Pixel& pixel_at(const hostcore::World& w, int x, int y) {
    return *reinterpret_cast<const Pixel*>(static_cast<const uint8_t*>(w.world.data) +
                                           static_cast<int64_t>(y) * w.world.rowbytes +
                                           static_cast<int64_t>(x) * sizeof(Pixel));
}

template <typename Pixel>
void read_world(const hostcore::World& w, PixelImage& image) {
    // Integer host channels (0 .. 255, 0 .. 32768) through a table of
    // file_from_host's values.
    std::vector<float> table;
    if (w.depth != 32) {
        table.resize(w.depth == 8 ? 256 : 65536);
        for (size_t h = 0; h < table.size(); ++h) {
            table[h] = file_from_host(static_cast<double>(h), w.depth, image.kind);
        }
    }
#pragma omp parallel for schedule(static) if (static_cast<int64_t>(image.width) * image.height >= kParallelPixels)
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            float* d = &image.rgba[(static_cast<size_t>(y) * image.width + x) * 4];
            const Pixel& p = pixel_at<Pixel>(w, x, y);
            if constexpr (std::is_same_v<Pixel, PF_PixelFloat>) {
                d[0] = file_from_host(p.red, w.depth, image.kind);
                d[1] = file_from_host(p.green, w.depth, image.kind);
                d[2] = file_from_host(p.blue, w.depth, image.kind);
                d[3] = file_from_host(p.alpha, w.depth, image.kind);
            } else {
                d[0] = table[p.red];
                d[1] = table[p.green];
                d[2] = table[p.blue];
                d[3] = table[p.alpha];
            }
        }
    }
}

}  // namespace

int host_integer_from_file(float v, SampleKind kind, int depth) {
    const double full = host_full(depth);
    if (kind == SampleKind::FLOAT) {
        return static_cast<int>(round_nearest(clamp01(v) * full));
    }
    const double h = round_nearest(static_cast<double>(v) * full / full_scale(kind));
    return static_cast<int>(std::clamp(h, 0.0, full));
}

float host_float_from_file(float v, SampleKind kind) {
    if (kind == SampleKind::FLOAT) {
        return v;
    }
    return v / static_cast<float>(full_scale(kind));
}

float file_from_host(double h, int depth, SampleKind kind) {
    const double full = full_scale(kind);
    if (depth == 32) {
        if (kind == SampleKind::FLOAT) {
            return static_cast<float>(h);
        }
        return static_cast<float>(round_nearest(clamp01(h) * full));
    }
    const double hf = host_full(depth);
    if (kind == SampleKind::FLOAT) {
        return static_cast<float>(h) / static_cast<float>(hf);
    }
    return static_cast<float>(std::clamp(round_nearest(h * full / hf), 0.0, full));
}

hostcore::World world_from_image(const PixelImage& image, int depth) {
    hostcore::World w = hostcore::make_world(depth, image.width, image.height);
    switch (depth) {
        case 8: fill_world<PF_Pixel8>(w, image, depth); break;
        case 16: fill_world<PF_Pixel16>(w, image, depth); break;
        default: fill_world<PF_PixelFloat>(w, image, depth); break;
    }
    return w;
}

PixelImage image_from_world(const hostcore::World& world, SampleKind kind) {
    PixelImage image;
    image.width = world.world.width;
    image.height = world.world.height;
    image.kind = kind;
    image.rgba.resize(static_cast<size_t>(image.width) * image.height * 4);  // every sample written below
    switch (world.depth) {
        case 8: read_world<PF_Pixel8>(world, image); break;
        case 16: read_world<PF_Pixel16>(world, image); break;
        default: read_world<PF_PixelFloat>(world, image); break;
    }
    return image;
}
