// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// Bilinear samplers that read the image planes at a polar grid position:
// RGBA (alpha-weighted colour, with an emit flag) and one-channel, each with
// and without Repeat Border. A blur picks one border policy per run, so no
// sample tests the border mode. The samplers keep no state and never allocate.
#pragma once

#include <cmath>
#include <cstddef>

struct Rgba {
    float r;
    float g;
    float b;
    float a;
};

namespace image_sampler_detail {

// Rounded-down sample coordinate inside [−1, size): the range in which a
// sample without Repeat Border reaches the image. Tested on the float so
// that NaN and huge positions never reach an integer conversion.
inline bool floor_in_reach(float floored, int size) {
    return floored >= -1.0f && static_cast<double>(floored) < static_cast<double>(size);
}

// A tap's column or row clamped into [0, size − 1]; NaN gives 0.
inline int clamp_tap(float position, int size) {
    if (static_cast<double>(position) >= static_cast<double>(size - 1)) {
        return size - 1;
    }
    return position > 0.0f ? static_cast<int>(position) : 0;
}

struct Taps {
    float fx;
    float fy;
    float w00;  // (x0, y0)
    float w10;  // (x0 + 1, y0)
    float w01;  // (x0, y0 + 1)
    float w11;  // (x0 + 1, y0 + 1)
};

inline Taps tap_weights(float x, float floor_x, float y, float floor_y) {
    const float fx = x - floor_x;
    const float fy = y - floor_y;
    const float gx = 1.0f - fx;
    const float gy = 1.0f - fy;
    return {fx, fy, gx * gy, fx * gy, gx * fy, fx * fy};
}

// Running sums of an alpha-weighted bilinear sample.
struct RgbaSums {
    float sa = 0.0f;
    float sr = 0.0f;
    float sg = 0.0f;
    float sb = 0.0f;
    float sw = 0.0f;

    void add(const float* pixel, float w) {
        const float wa = w * pixel[3];
        sa += wa;
        sr += wa * pixel[0];
        sg += wa * pixel[1];
        sb += wa * pixel[2];
        sw += w;
    }
};

inline const float* rgba_at(const float* plane, std::ptrdiff_t stride, int col, int row) {
    return plane + static_cast<std::ptrdiff_t>(row) * stride + 4 * static_cast<std::ptrdiff_t>(col);
}

inline float scalar_at(const float* plane, int width, int col, int row) {
    return plane[static_cast<std::ptrdiff_t>(row) * width + col];
}

}  // namespace image_sampler_detail

// Without Repeat Border: only taps inside the image take part; the colour is
// their alpha-weighted mean and the opacity is renormalised over them, so a
// point up to one pixel outside an edge keeps the edge's opacity. The flag
// tells whether the sample emits a smear.
inline bool sample_rgba(const float* plane, int width, int height, std::ptrdiff_t stride, float x,
                        float y, Rgba& value) {
    using namespace image_sampler_detail;
    const float floor_x = std::floor(x);
    const float floor_y = std::floor(y);
    if (!floor_in_reach(floor_x, width) || !floor_in_reach(floor_y, height)) {
        value = {0.0f, 0.0f, 0.0f, 0.0f};
        return false;
    }
    const int x0 = static_cast<int>(floor_x);
    const int y0 = static_cast<int>(floor_y);
    const Taps t = tap_weights(x, floor_x, y, floor_y);
    const bool left = x0 >= 0;
    const bool right = x0 + 1 <= width - 1;
    const bool top = y0 >= 0;
    const bool bottom = y0 + 1 <= height - 1;
    RgbaSums s;
    if (top) {
        if (left) s.add(rgba_at(plane, stride, x0, y0), t.w00);
        if (right) s.add(rgba_at(plane, stride, x0 + 1, y0), t.w10);
    }
    if (bottom) {
        if (left) s.add(rgba_at(plane, stride, x0, y0 + 1), t.w01);
        if (right) s.add(rgba_at(plane, stride, x0 + 1, y0 + 1), t.w11);
    }
    if (s.sa == 0.0f) {
        value = {0.0f, 0.0f, 0.0f, 0.0f};
        return false;
    }
    value = {s.sr / s.sa, s.sg / s.sa, s.sb / s.sa, s.sa / s.sw};
    return true;
}

// With Repeat Border: all four taps, each clamped into the image, so points
// outside continue the border pixels. Only points within one pixel of the
// image emit.
inline bool sample_rgba_repeat(const float* plane, int width, int height, std::ptrdiff_t stride,
                               float x, float y, Rgba& value) {
    using namespace image_sampler_detail;
    const float floor_x = std::floor(x);
    const float floor_y = std::floor(y);
    const Taps t = tap_weights(x, floor_x, y, floor_y);
    const int c0 = clamp_tap(floor_x, width);
    const int c1 = clamp_tap(floor_x + 1.0f, width);
    const int r0 = clamp_tap(floor_y, height);
    const int r1 = clamp_tap(floor_y + 1.0f, height);
    RgbaSums s;
    s.add(rgba_at(plane, stride, c0, r0), t.w00);
    s.add(rgba_at(plane, stride, c1, r0), t.w10);
    s.add(rgba_at(plane, stride, c0, r1), t.w01);
    s.add(rgba_at(plane, stride, c1, r1), t.w11);
    if (s.sa == 0.0f) {
        value = {0.0f, 0.0f, 0.0f, 0.0f};
        return false;
    }
    value = {s.sr / s.sa, s.sg / s.sa, s.sb / s.sa, s.sa};
    return floor_in_reach(floor_x, width) && floor_in_reach(floor_y, height);
}

// One-channel samplers over a tap reader at(col, row), so that a plane of
// one value everywhere is sampled with the same sums without being stored.
// Without Repeat Border: the mean of the taps inside the image, 0 outside
// reach.
template <typename At>
inline float sample_scalar_taps(At at, int width, int height, float x, float y) {
    using namespace image_sampler_detail;
    const float floor_x = std::floor(x);
    const float floor_y = std::floor(y);
    if (!floor_in_reach(floor_x, width) || !floor_in_reach(floor_y, height)) {
        return 0.0f;
    }
    const int x0 = static_cast<int>(floor_x);
    const int y0 = static_cast<int>(floor_y);
    const Taps t = tap_weights(x, floor_x, y, floor_y);
    const bool left = x0 >= 0;
    const bool right = x0 + 1 <= width - 1;
    const bool top = y0 >= 0;
    const bool bottom = y0 + 1 <= height - 1;
    float sum = 0.0f;
    float weight = 0.0f;
    if (top) {
        if (left) {
            sum += t.w00 * at(x0, y0);
            weight += t.w00;
        }
        if (right) {
            sum += t.w10 * at(x0 + 1, y0);
            weight += t.w10;
        }
    }
    if (bottom) {
        if (left) {
            sum += t.w01 * at(x0, y0 + 1);
            weight += t.w01;
        }
        if (right) {
            sum += t.w11 * at(x0 + 1, y0 + 1);
            weight += t.w11;
        }
    }
    return weight == 0.0f ? 0.0f : sum / weight;
}

// With Repeat Border: the four clamped taps, whose weights sum to 1.
template <typename At>
inline float sample_scalar_repeat_taps(At at, int width, int height, float x, float y) {
    using namespace image_sampler_detail;
    const float floor_x = std::floor(x);
    const float floor_y = std::floor(y);
    const Taps t = tap_weights(x, floor_x, y, floor_y);
    const int c0 = clamp_tap(floor_x, width);
    const int c1 = clamp_tap(floor_x + 1.0f, width);
    const int r0 = clamp_tap(floor_y, height);
    const int r1 = clamp_tap(floor_y + 1.0f, height);
    float sum = 0.0f;
    sum += t.w00 * at(c0, r0);
    sum += t.w10 * at(c1, r0);
    sum += t.w01 * at(c0, r1);
    sum += t.w11 * at(c1, r1);
    return sum;
}

// A one-channel plane of row length `width`: stored, or one value everywhere
// (`plane` null).
struct ScalarPlane {
    const float* plane;
    float value;
};

// sample(at) with the tap reader of the plane: its stored values, or its
// one value.
template <typename Sample>
inline float with_tap_reader(ScalarPlane p, int width, Sample&& sample) {
    if (p.plane == nullptr) {
        const float value = p.value;
        return sample([value](int, int) { return value; });
    }
    const float* plane = p.plane;
    return sample([plane, width](int col, int row) { return image_sampler_detail::scalar_at(plane, width, col, row); });
}

inline float sample_scalar(ScalarPlane p, int width, int height, float x, float y) {
    return with_tap_reader(p, width, [&](auto at) { return sample_scalar_taps(at, width, height, x, y); });
}

inline float sample_scalar_repeat(ScalarPlane p, int width, int height, float x, float y) {
    return with_tap_reader(p, width, [&](auto at) { return sample_scalar_repeat_taps(at, width, height, x, y); });
}

inline float sample_scalar(const float* plane, int width, int height, float x, float y) {
    return sample_scalar(ScalarPlane{plane, 0.0f}, width, height, x, y);
}

inline float sample_scalar_repeat(const float* plane, int width, int height, float x, float y) {
    return sample_scalar_repeat(ScalarPlane{plane, 0.0f}, width, height, x, y);
}

// The sampler pairs a blur chooses between once per run.
struct ClipBorder {
    static bool rgba(const float* plane, int width, int height, std::ptrdiff_t stride, float x, float y,
                     Rgba& value) {
        return sample_rgba(plane, width, height, stride, x, y, value);
    }
    static float scalar(ScalarPlane plane, int width, int height, float x, float y) {
        return sample_scalar(plane, width, height, x, y);
    }
};

struct RepeatBorder {
    static bool rgba(const float* plane, int width, int height, std::ptrdiff_t stride, float x, float y,
                     Rgba& value) {
        return sample_rgba_repeat(plane, width, height, stride, x, y, value);
    }
    static float scalar(ScalarPlane plane, int width, int height, float x, float y) {
        return sample_scalar_repeat(plane, width, height, x, y);
    }
};
