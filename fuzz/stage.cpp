// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "fuzz/stage.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "fuzz/render_budget.h"
#include "host/entry_point.h"
#include "host/params.h"
#include "hostapi/param_indices.h"
#include "render/noise_layer.h"

namespace fuzzing {

int channel_bytes(int depth) { return depth == 32 ? 4 : depth == 16 ? 2 : 1; }

namespace {

uint8_t* pixel_row(hostcore::World& w, int y) {
    return static_cast<uint8_t*>(w.world.data) + static_cast<int64_t>(y) * w.world.rowbytes;
}

// One channel (0 alpha, 1 red, 2 green, 3 blue) written on the unit scale or
// as a raw integer, by depth.
void put_unit(hostcore::World& w, int x, int y, int channel, float unit) {
    uint8_t* p = pixel_row(w, y) + static_cast<int64_t>(x) * w.pixel_bytes();
    if (w.depth == 32) {
        std::memcpy(p + 4 * channel, &unit, 4);
    } else if (w.depth == 16) {
        const auto v = static_cast<uint16_t>(std::clamp(unit, 0.0f, 1.0f) * 32768.0f);
        std::memcpy(p + 2 * channel, &v, 2);
    } else {
        p[channel] = static_cast<uint8_t>(std::clamp(unit, 0.0f, 1.0f) * 255.0f);
    }
}

// Opaque discs and a bar on transparency, colours varying across the frame.
void fill_shapes(hostcore::World& w) {
    const int width = w.world.width, height = w.world.height;
    const float cx = width * 0.4f, cy = height * 0.45f, r = std::min(width, height) * 0.25f + 0.5f;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const float dx = x - cx, dy = y - cy;
            const bool disc = dx * dx + dy * dy <= r * r;
            const bool bar = x > width * 0.75f && x < width * 0.85f;
            const float alpha = disc ? 1.0f : bar ? 0.6f : 0.0f;
            put_unit(w, x, y, 0, alpha);
            put_unit(w, x, y, 1, disc ? 0.9f : 0.2f);
            put_unit(w, x, y, 2, static_cast<float>(y) / static_cast<float>(std::max(height, 1)));
            put_unit(w, x, y, 3, bar ? 1.0f : 0.1f);
        }
    }
}

void fill_world(hostcore::World& w, const WorldSpec& spec) {
    const int64_t row_bytes = static_cast<int64_t>(w.world.width) * w.pixel_bytes();
    switch (static_cast<Fill>(spec.fill)) {
        case Fill::TILE_BYTES: {
            if (spec.bytes.empty()) {
                break;  // pixels stay cleared
            }
            size_t k = 0;
            for (int y = 0; y < w.world.height; ++y) {
                uint8_t* row = pixel_row(w, y);
                for (int64_t b = 0; b < row_bytes; ++b) {
                    row[b] = spec.bytes[k];
                    k = k + 1 == spec.bytes.size() ? 0 : k + 1;
                }
            }
            break;
        }
        case Fill::SHAPES: fill_shapes(w); break;
        case Fill::SOLID: {
            std::vector<uint8_t> pixel(static_cast<size_t>(w.pixel_bytes()), 0xFF);
            std::copy_n(spec.bytes.begin(), std::min(spec.bytes.size(), pixel.size()), pixel.begin());
            for (int y = 0; y < w.world.height; ++y) {
                uint8_t* row = pixel_row(w, y);
                for (int64_t b = 0; b < row_bytes; ++b) {
                    row[b] = pixel[static_cast<size_t>(b % w.pixel_bytes())];
                }
            }
            break;
        }
        default: break;  // transparent: pixels stay cleared
    }
    const int64_t pixels = static_cast<int64_t>(w.world.width) * w.world.height;
    if (pixels == 0) {
        return;
    }
    for (const PixelEdit& e : spec.edits) {
        const int64_t i = e.pixel % pixels;
        const int x = static_cast<int>(i % w.world.width), y = static_cast<int>(i / w.world.width);
        uint8_t* p = pixel_row(w, y) + static_cast<int64_t>(x) * w.pixel_bytes();
        if (w.depth == 32) {
            const float v = kFloatPixelSpecials[e.value % kFloatPixelSpecialCount];
            std::memcpy(p + 4 * e.channel, &v, 4);
        } else {
            const uint16_t v = kIntPixelSpecials[e.value % kIntPixelSpecialCount];
            if (w.depth == 16) {
                std::memcpy(p + 2 * e.channel, &v, 2);
            } else {
                p[e.channel] = static_cast<uint8_t>(std::min<uint16_t>(v, 255));
            }
        }
    }
}

// Largest |luminance| a Noise Layer filled from `spec` can give: premultiplied
// channels are at most the square of the largest channel magnitude.
float noise_peak(const WorldSpec& spec, int depth) {
    if (depth == 8) {
        return 1.0f;
    }
    if (depth == 16) {
        return 4.0f;  // channels up to 65535 of a full 32768
    }
    float largest = 1.0f;
    auto consider = [&largest](float v) {
        if (!std::isnan(v)) {
            largest = std::max(largest, std::fabs(v));
        }
    };
    const size_t n = spec.bytes.size();
    if (static_cast<Fill>(spec.fill) == Fill::TILE_BYTES || static_cast<Fill>(spec.fill) == Fill::SOLID) {
        for (size_t i = 0; i < n; ++i) {  // every 4-byte window of the cyclic tile
            uint8_t b[4];
            for (size_t k = 0; k < 4; ++k) b[k] = spec.bytes[(i + k) % n];
            float v;
            std::memcpy(&v, b, 4);
            consider(v);
        }
    }
    for (const PixelEdit& e : spec.edits) {
        consider(kFloatPixelSpecials[e.value % kFloatPixelSpecialCount]);
    }
    return largest * largest;
}

// The Noise Layer's depth: the frame's, or another that the effect must not use.
int layer_depth(const Scenario& s, int frame_depth) {
    switch (s.noise_layer_depth) {
        case 1: return 8;
        case 2: return 16;
        case 3: return 32;
        default: return frame_depth;
    }
}

// A world's size limited to the scenario's area.
void limit_area(int32_t& width, int32_t& height) {
    width = std::clamp(width, 0, kMaxWorldEdge);
    height = std::clamp(height, 0, kMaxWorldEdge);
    if (static_cast<int64_t>(width) * height > kMaxWorldArea) {
        height = static_cast<int32_t>(kMaxWorldArea / width);
    }
}

// The size a Noise Layer needs to be used, kept within the world limits.
int32_t matching_edge(int32_t layer_edge, float downsample) {
    const float edge = noise_layer_edge(layer_edge, downsample);
    if (!(edge >= 0.0f)) {
        return 0;
    }
    return edge > static_cast<float>(kMaxWorldEdge) ? kMaxWorldEdge : static_cast<int32_t>(edge);
}

// The host's records at their declared defaults, then every value as the
// scenario has it, raw.
void set_params(testhost::TestHost& host, const ParamValues& values) {
    host.set_default_params();
    for (const ParamDecl& decl : kParamDecls) {
        const RawValue& v = values[static_cast<size_t>(decl.index)];
        PF_ParamDefUnion& u = host.params[static_cast<size_t>(decl.index)].u;
        switch (decl.type) {
            case PF_Param_POPUP: u.pd.value = v.number; break;
            case PF_Param_CHECKBOX: u.bd.value = v.number; break;
            case PF_Param_SLIDER: u.sd.value = v.number; break;
            case PF_Param_FIX_SLIDER: u.fd.value = v.number; break;
            case PF_Param_ANGLE: u.ad.value = v.number; break;
            case PF_Param_FLOAT_SLIDER: u.fs_d.value = v.real; break;
            case PF_Param_POINT:
                u.td.x_value = v.number;
                u.td.y_value = v.y;
                break;
            default: break;
        }
    }
}

}  // namespace

void stage_scenario(const Scenario& s, Stage& stage) {
    stage.depth = s.depth == 32 || s.depth == 16 ? s.depth : 8;
    testhost::TestHost& host = stage.host;
    host.entry = entryPointFunc;
    host.record_calls = false;
    omp_set_num_threads(std::clamp<int>(s.threads, 1, 3));

    const float downsample =
        static_cast<float>(s.downsample_num) / static_cast<float>(s.downsample_den);
    int32_t width = s.input.width, height = s.input.height;
    limit_area(width, height);
    auto layer_width = [&] { return s.layer_size_from_world ? width : s.layer_width; };
    auto layer_height = [&] { return s.layer_size_from_world ? height : s.layer_height; };

    // Halve the frame until one render fits the budget; a render that does
    // not fit even at 1 × 1 gets a host that refuses its polar planes.
    RenderShape shape;
    shape.origin_x = s.input.origin_x;
    shape.origin_y = s.input.origin_y;
    shape.downsample = downsample;
    shape.noise_peak = s.params[PARAM_NOISE_TYPE].number == NOISE_LAYER && s.noise_layer_present
                           ? noise_peak(s.noise_layer, layer_depth(s, stage.depth)) : 1.0f;
    shape.max_handle_bytes = kDefaultHandleLimit;
    for (;;) {
        shape.width = width;
        shape.height = height;
        if (estimate_render_work(s.params, shape) <= kWorkBudget || (width <= 1 && height <= 1)) {
            break;
        }
        width = (width + 1) / 2;
        height = (height + 1) / 2;
    }
    host.max_handle_bytes = kDefaultHandleLimit;
    if (estimate_render_work(s.params, shape) > kWorkBudget) {
        host.max_handle_bytes = std::max<uint64_t>(16 * static_cast<uint64_t>(width) * height, 16);
    }

    host.set_frame(layer_width(), layer_height());
    host.in_data.downsample_x = PF_RationalScale{s.downsample_num, s.downsample_den};
    host.in_data.downsample_y = host.in_data.downsample_x;
    set_params(host, s.params);

    const int channel = channel_bytes(stage.depth);
    stage.input = hostcore::make_world(stage.depth, width, height, s.input.padding_channels * channel,
                                       s.input.origin_x, s.input.origin_y);
    fill_world(stage.input, s.input);
    stage.output = hostcore::make_world(stage.depth, width, height, s.output_padding_channels * channel,
                                        s.input.origin_x, s.input.origin_y);
    stage.input_storage = stage.input.storage;

    stage.has_layer = s.noise_layer_present;
    if (stage.has_layer) {
        int32_t lw = width, lh = height;
        if (s.noise_layer_size == 0) {
            lw = matching_edge(layer_width(), downsample);
            lh = matching_edge(layer_height(), downsample);
        } else if (s.noise_layer_size == 2) {
            lw = s.noise_layer.width;
            lh = s.noise_layer.height;
        }
        limit_area(lw, lh);
        const int depth = layer_depth(s, stage.depth);
        stage.layer = hostcore::make_world(depth, lw, lh, s.noise_layer.padding_channels * channel_bytes(depth),
                                           s.noise_layer.origin_x, s.noise_layer.origin_y);
        fill_world(stage.layer, s.noise_layer);
        stage.layer_storage = stage.layer.storage;
        host.set_layer(PARAM_NOISE_LAYER, &stage.layer);
    }
}

}  // namespace fuzzing
