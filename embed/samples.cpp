// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "embed/samples.h"

#include <algorithm>
#include <cmath>

namespace {

double host_full(int depth) { return depth == 8 ? 255.0 : 32768.0; }

// NaN as 0, as the file writers take it.
double clamp01(double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); }

// Round half up: the values here are never negative.
double round_nearest(double v) { return std::floor(v + 0.5); }

}  // namespace

size_t sample_bytes(SampleKind kind) {
    switch (kind) {
        case SampleKind::UINT8: return 1;
        case SampleKind::UINT16: return 2;
        case SampleKind::FLOAT: return 4;
    }
    return 4;
}

double full_scale(SampleKind kind) {
    switch (kind) {
        case SampleKind::UINT8: return 255.0;
        case SampleKind::UINT16: return 65535.0;
        case SampleKind::FLOAT: return 1.0;
    }
    return 1.0;
}

int depth_for(SampleKind kind) {
    switch (kind) {
        case SampleKind::UINT8: return 8;
        case SampleKind::UINT16: return 16;
        case SampleKind::FLOAT: return 32;
    }
    return 32;
}

SampleKind kind_for(int depth) {
    return depth == 8 ? SampleKind::UINT8 : depth == 16 ? SampleKind::UINT16 : SampleKind::FLOAT;
}

int host_integer_from_sample(float v, SampleKind kind, int depth) {
    const double full = host_full(depth);
    if (kind == SampleKind::FLOAT) {
        return static_cast<int>(round_nearest(clamp01(v) * full));
    }
    const double h = round_nearest(static_cast<double>(v) * full / full_scale(kind));
    return static_cast<int>(std::clamp(h, 0.0, full));
}

float host_float_from_sample(float v, SampleKind kind) {
    if (kind == SampleKind::FLOAT) {
        return v;
    }
    return v / static_cast<float>(full_scale(kind));
}

float sample_from_host(double h, int depth, SampleKind kind) {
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
