// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "embed/pixels.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace {

// Images of fewer pixels are converted on one thread: starting the others
// would cost more than it saves.
constexpr int64_t kParallelPixels = 1 << 16;

bool parallel(int width, int height) { return static_cast<int64_t>(width) * height >= kParallelPixels; }

template <typename T>
T* row_of(void* data, std::ptrdiff_t row_bytes, int y) {
    return reinterpret_cast<T*>(static_cast<uint8_t*>(data) + static_cast<std::ptrdiff_t>(y) * row_bytes);
}

template <typename Pixel>
const Pixel* world_row(const hostcore::World& w, int y) {
    return reinterpret_cast<const Pixel*>(static_cast<const uint8_t*>(w.world.data) +
                                          static_cast<int64_t>(y) * w.world.rowbytes);
}

// The host value of every whole sample 0 .. full of an integer kind, as
// host_integer_from_sample gives it; empty for float samples or a float world.
std::vector<int> host_table(SampleKind kind, int depth) {
    std::vector<int> table;
    if (kind != SampleKind::FLOAT && depth != 32) {
        table.resize(static_cast<size_t>(full_scale(kind)) + 1);
        for (size_t v = 0; v < table.size(); ++v) {
            table[v] = host_integer_from_sample(static_cast<float>(v), kind, depth);
        }
    }
    return table;
}

// The sample of every integer host value, as sample_from_host gives it;
// empty for a float world.
std::vector<float> sample_table(int depth, SampleKind kind) {
    std::vector<float> table;
    if (depth != 32) {
        table.resize(depth == 8 ? 256 : 65536);
        for (size_t h = 0; h < table.size(); ++h) {
            table[h] = sample_from_host(static_cast<double>(h), depth, kind);
        }
    }
    return table;
}

// Whether `table` maps every value to itself (8-bit samples into an 8-bit world).
template <typename T>
bool identity(const std::vector<T>& table) {
    for (size_t i = 0; i < table.size(); ++i) {
        if (table[i] != static_cast<T>(i)) {
            return false;
        }
    }
    return !table.empty();
}

// Straight RGBA bytes and the host's alpha-first pixels hold the same four
// bytes, turned by one place.
inline uint32_t argb_from_rgba(uint32_t p) { return (p << 8) | (p >> 24); }
inline uint32_t rgba_from_argb(uint32_t p) { return (p >> 8) | (p << 24); }

// Whole integer samples of straight colour into an integer world: every
// channel through the table, as the general loop takes it.
template <typename Sample, typename Pixel>
void world_from_whole_samples(const PixelView& v, hostcore::World& w, int first_row,
                              const std::vector<int>& table) {
    using Channel = decltype(Pixel::red);
    const bool turn_only = std::endian::native == std::endian::little && sizeof(Sample) == 1 &&
                           sizeof(Channel) == 1 && v.channels == 4 && identity(table);
    const auto opaque = static_cast<Channel>(table[table.size() - 1]);
#pragma omp parallel for schedule(static) if (parallel(v.width, v.height))
    for (int y = 0; y < v.height; ++y) {
        const Sample* s = row_of<const Sample>(v.data, v.row_bytes, y);
        Pixel* d = reinterpret_cast<Pixel*>(static_cast<uint8_t*>(w.world.data) +
                                            static_cast<int64_t>(first_row + y) * w.world.rowbytes);
        if (turn_only) {
            for (int x = 0; x < v.width; ++x) {
                uint32_t p;
                std::memcpy(&p, s + 4 * x, 4);
                p = argb_from_rgba(p);
                std::memcpy(d + x, &p, 4);
            }
            continue;
        }
        for (int x = 0; x < v.width; ++x, s += v.channels, ++d) {
            d->red = static_cast<Channel>(table[s[0]]);
            d->green = static_cast<Channel>(table[s[1]]);
            d->blue = static_cast<Channel>(table[s[2]]);
            d->alpha = v.channels == 4 ? static_cast<Channel>(table[s[3]]) : opaque;
        }
    }
}

template <typename Sample, typename Pixel>
void world_from_pixels_impl(const PixelView& v, hostcore::World& w, int first_row) {
    const std::vector<int> table = host_table(v.kind, w.depth);
    if constexpr (std::is_integral_v<Sample> && !std::is_same_v<Pixel, PF_PixelFloat>) {
        if (!(v.premultiplied && v.channels == 4)) {
            world_from_whole_samples<Sample, Pixel>(v, w, first_row, table);
            return;
        }
    }
    const float full = static_cast<float>(full_scale(v.kind));
    const bool premultiplied = v.premultiplied && v.channels == 4;
    const auto host_value = [&](float s) {
        if constexpr (std::is_same_v<Pixel, PF_PixelFloat>) {
            return host_float_from_sample(s, v.kind);
        } else {
            if (s >= 0.0f && s < static_cast<float>(table.size()) && std::floor(s) == s) {
                return static_cast<decltype(Pixel::red)>(table[static_cast<size_t>(s)]);
            }
            return static_cast<decltype(Pixel::red)>(host_integer_from_sample(s, v.kind, w.depth));
        }
    };
#pragma omp parallel for schedule(static) if (parallel(v.width, v.height))
    for (int y = 0; y < v.height; ++y) {
        const Sample* s = row_of<const Sample>(v.data, v.row_bytes, y);
        Pixel* d = reinterpret_cast<Pixel*>(static_cast<uint8_t*>(w.world.data) +
                                            static_cast<int64_t>(first_row + y) * w.world.rowbytes);
        for (int x = 0; x < v.width; ++x, s += v.channels, ++d) {
            float r = static_cast<float>(s[0]);
            float g = static_cast<float>(s[1]);
            float b = static_cast<float>(s[2]);
            const float a = v.channels == 4 ? static_cast<float>(s[3]) : full;
            if (premultiplied && a > 0.0f) {
                r = r * full / a;
                g = g * full / a;
                b = b * full / a;
            }
            d->red = host_value(r);
            d->green = host_value(g);
            d->blue = host_value(b);
            d->alpha = host_value(a);
        }
    }
}

template <typename Sample>
Sample sample_of(float s) {
    if constexpr (std::is_same_v<Sample, float>) {
        return s;
    } else {
        return static_cast<Sample>(s);  // whole numbers within range already
    }
}

// An integer world into integer samples of straight colour: every channel
// through the table, as the general loop takes it.
template <typename Pixel, typename Sample>
void whole_samples_from_world(const hostcore::World& w, int first_row, const PixelView& v,
                              const std::vector<float>& table) {
    std::vector<Sample> samples(table.size());
    for (size_t h = 0; h < table.size(); ++h) {
        samples[h] = sample_of<Sample>(table[h]);
    }
    const bool turn_only = std::endian::native == std::endian::little && sizeof(Sample) == 1 &&
                           sizeof(Pixel) == 4 && v.channels == 4 && identity(samples);
#pragma omp parallel for schedule(static) if (parallel(v.width, v.height))
    for (int y = 0; y < v.height; ++y) {
        const Pixel* s = world_row<Pixel>(w, first_row + y);
        Sample* d = row_of<Sample>(v.data, v.row_bytes, y);
        if (turn_only) {
            for (int x = 0; x < v.width; ++x) {
                uint32_t p;
                std::memcpy(&p, s + x, 4);
                p = rgba_from_argb(p);
                std::memcpy(d + 4 * x, &p, 4);
            }
            continue;
        }
        for (int x = 0; x < v.width; ++x, ++s, d += v.channels) {
            if (v.channels == 4) {
                d[3] = samples[s->alpha];
            }
            d[0] = samples[s->red];
            d[1] = samples[s->green];
            d[2] = samples[s->blue];
        }
    }
}

template <typename Pixel, typename Sample>
void pixels_from_world_impl(const hostcore::World& w, int first_row, const PixelView& v) {
    const std::vector<float> table = sample_table(w.depth, v.kind);
    if constexpr (std::is_integral_v<Sample> && !std::is_same_v<Pixel, PF_PixelFloat>) {
        if (!(v.premultiplied && v.channels == 4)) {
            whole_samples_from_world<Pixel, Sample>(w, first_row, v, table);
            return;
        }
    }
    const double full = full_scale(v.kind);
    const bool premultiply = v.premultiplied && v.channels == 4;
    const auto sample = [&](auto h) {
        if constexpr (std::is_same_v<Pixel, PF_PixelFloat>) {
            return sample_from_host(h, 32, v.kind);
        } else {
            return table[h];
        }
    };
    // Colour × alpha in sample units; integer samples rounded to the nearest.
    const auto associate = [&](float c, float a) {
        return v.kind == SampleKind::FLOAT ? c * a
                                           : static_cast<float>(std::floor(static_cast<double>(c) * a / full + 0.5));
    };
#pragma omp parallel for schedule(static) if (parallel(v.width, v.height))
    for (int y = 0; y < v.height; ++y) {
        const Pixel* s = world_row<Pixel>(w, first_row + y);
        Sample* d = row_of<Sample>(v.data, v.row_bytes, y);
        for (int x = 0; x < v.width; ++x, ++s, d += v.channels) {
            float r = sample(s->red);
            float g = sample(s->green);
            float b = sample(s->blue);
            if (v.channels == 4) {
                const float a = sample(s->alpha);
                if (premultiply) {
                    r = associate(r, a);
                    g = associate(g, a);
                    b = associate(b, a);
                }
                d[3] = sample_of<Sample>(a);
            }
            d[0] = sample_of<Sample>(r);
            d[1] = sample_of<Sample>(g);
            d[2] = sample_of<Sample>(b);
        }
    }
}

template <typename Pixel>
void world_from_pixels_of(const PixelView& v, hostcore::World& w, int first_row) {
    if (v.stored_as_float) {
        world_from_pixels_impl<float, Pixel>(v, w, first_row);
        return;
    }
    switch (v.kind) {
        case SampleKind::UINT8: world_from_pixels_impl<uint8_t, Pixel>(v, w, first_row); break;
        case SampleKind::UINT16: world_from_pixels_impl<uint16_t, Pixel>(v, w, first_row); break;
        case SampleKind::FLOAT: world_from_pixels_impl<float, Pixel>(v, w, first_row); break;
    }
}

template <typename Pixel>
void pixels_from_world_of(const hostcore::World& w, int first_row, const PixelView& v) {
    if (v.stored_as_float) {
        pixels_from_world_impl<Pixel, float>(w, first_row, v);
        return;
    }
    switch (v.kind) {
        case SampleKind::UINT8: pixels_from_world_impl<Pixel, uint8_t>(w, first_row, v); break;
        case SampleKind::UINT16: pixels_from_world_impl<Pixel, uint16_t>(w, first_row, v); break;
        case SampleKind::FLOAT: pixels_from_world_impl<Pixel, float>(w, first_row, v); break;
    }
}

}  // namespace

void world_from_pixels(const PixelView& pixels, hostcore::World& world) {
    world_rows_from_pixels(pixels, world, 0);
}

void pixels_from_world(const hostcore::World& world, const PixelView& pixels) {
    pixels_from_world_rows(world, 0, pixels);
}

void world_rows_from_pixels(const PixelView& pixels, hostcore::World& world, int first_row) {
    switch (world.depth) {
        case 8: world_from_pixels_of<PF_Pixel8>(pixels, world, first_row); break;
        case 16: world_from_pixels_of<PF_Pixel16>(pixels, world, first_row); break;
        default: world_from_pixels_of<PF_PixelFloat>(pixels, world, first_row); break;
    }
}

void pixels_from_world_rows(const hostcore::World& world, int first_row, const PixelView& pixels) {
    switch (world.depth) {
        case 8: pixels_from_world_of<PF_Pixel8>(world, first_row, pixels); break;
        case 16: pixels_from_world_of<PF_Pixel16>(world, first_row, pixels); break;
        default: pixels_from_world_of<PF_PixelFloat>(world, first_row, pixels); break;
    }
}

void fit_world(hostcore::World& world, int depth, int width, int height) {
    if (world.depth == depth && world.world.width == width && world.world.height == height &&
        world.world.data != nullptr) {
        return;
    }
    world = hostcore::make_world(depth, width, height);
}
