// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// One fuzz input, decoded: the frame, the parameter values the host hands
// over, the Noise Layer, and a sequence of commands, each optionally with a
// failing host call. `transfer` is the one description of the byte layout:
// the decoder runs it to fill a Scenario from bytes, the encoder runs it to
// turn a Scenario into bytes (the committed seed corpus).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/params.h"
#include "hostapi/fixed_point.h"
#include "hostapi/pf_types.h"

namespace fuzzing {

// How the pixels of a world are filled before the edits.
enum class Fill : uint8_t { TILE_BYTES, SHAPES, SOLID, TRANSPARENT, COUNT };

// One channel of one pixel set to a value of a special table (NaN, infinities,
// the largest values, ...); the pixel index wraps over the world.
struct PixelEdit {
    uint32_t pixel = 0;
    uint8_t channel = 0;  // 0 alpha, 1 red, 2 green, 3 blue
    uint8_t value = 0;    // index into the special table of the depth
};

struct WorldSpec {
    int32_t width = 0;
    int32_t height = 0;
    int32_t padding_channels = 0;  // row padding in channels, so rows stay aligned
    int32_t origin_x = 0;
    int32_t origin_y = 0;
    uint8_t fill = 0;              // Fill
    std::vector<uint8_t> bytes;    // tiled over the pixel bytes, or the solid pixel
    std::vector<PixelEdit> edits;
};

// The value the host hands over for one parameter, as raw as its record
// holds it: `number` for popups, sliders and checkboxes, for fixed sliders
// and angles (a PF_Fixed) and for a point's x; `y` for a point's y; `real`
// for float sliders.
struct RawValue {
    int32_t number = 0;
    PF_Fixed y = 0;
    double real = 0.0;
};

// By parameter index; the input layer, the Noise Layer and the groups carry
// none here.
using ParamValues = std::array<RawValue, PARAM_COUNT>;

// Every parameter at its declared default; a point at (0, 0), as each
// scenario places it on its frame.
inline ParamValues declared_defaults() {
    ParamValues values{};
    for (const ParamDecl& decl : kParamDecls) {
        RawValue& v = values[static_cast<size_t>(decl.index)];
        switch (decl.type) {
            case PF_Param_FLOAT_SLIDER: v.real = decl.dephault; break;
            case PF_Param_FIX_SLIDER:
            case PF_Param_ANGLE: v.number = to_fixed(decl.dephault); break;
            case PF_Param_POINT: break;
            default: v.number = static_cast<int32_t>(decl.dephault); break;
        }
    }
    return values;
}

enum class CommandKind : uint8_t {
    ABOUT,
    GLOBAL_SETUP,
    PARAMS_SETUP,
    UPDATE_PARAMS_UI,
    SMART_PRE_RENDER,
    SMART_RENDER,
    DIRECT_RENDER,
    OTHER_SELECTOR,
    COUNT,
};

struct Command {
    uint8_t kind = 0;  // CommandKind
    int32_t selector = 2;          // OTHER_SELECTOR: a selector the effect does not handle
    bool drop_basic_suite = false;  // in-data without a basic suite for this command
    bool has_fault = false;
    uint8_t fault_call = 0;  // hostcore::Call
    uint8_t fault_nth = 1;   // which call of that kind fails (1-based, up to 64)
    bool fault_null = false;  // give nothing back instead of an error code
    uint8_t fault_code = 0;   // index into the host's error codes
    // Pre-render: the host's request and the output record's rectangles before
    // the call; what checkout_layer reports.
    PF_Rect request{};
    PF_Rect result_rect{};
    PF_Rect max_result_rect{};
    PF_Rect checkout_result_rect{};
    PF_Rect checkout_max_rect{};
    // Smart render: a bit depth the effect does not render instead of the
    // world's, and the deep flag of both worlds as the host sets it.
    bool odd_bitdepth = false;
    int16_t bitdepth_value = 0;
    bool deep_flag = false;
    // Parameter visibility: whether the host reports the effect on a layer.
    bool effect_on_layer = true;
};

struct Scenario {
    uint8_t depth = 8;  // 8, 16 or 32 (float)
    bool layer_size_from_world = true;  // in_data width and height equal the world's
    int32_t layer_width = 0;
    int32_t layer_height = 0;
    int32_t downsample_num = 1;
    uint32_t downsample_den = 1;
    WorldSpec input;
    int32_t output_padding_channels = 0;
    bool noise_layer_present = false;
    uint8_t noise_layer_size = 0;   // 0 matching the frame's resolution, 1 the input's, 2 its own
    uint8_t noise_layer_depth = 0;  // 0 the frame's, else 8, 16 or 32 bits (1, 2, 3)
    WorldSpec noise_layer;
    ParamValues params = declared_defaults();
    uint8_t threads = 1;
    std::vector<Command> commands;
};

// Largest world edge and area a scenario asks for; a render's estimated work
// can shrink the frame further (render_budget.h).
inline constexpr int32_t kMaxWorldEdge = 320;
inline constexpr int64_t kMaxWorldArea = 128 * 128;
inline constexpr int kMaxCommands = 6;
inline constexpr int kMaxEdits = 24;
inline constexpr int kMaxFillBytes = 256;
// In-range values of what the parameters leave unbounded: points around the
// frame (layer pixels) and angles of up to ten turns either way.
inline constexpr PF_Fixed kPointLow = -64 << 16;
inline constexpr PF_Fixed kPointHigh = 400 << 16;
inline constexpr PF_Fixed kAngleReach = 3600 << 16;

// Special values offered to every number the fuzzer picks.
extern const int32_t kIntSpecials[];
extern const int kIntSpecialCount;
extern const PF_Fixed kFixedSpecials[];
extern const int kFixedSpecialCount;
extern const double kDoubleSpecials[];
extern const int kDoubleSpecialCount;
extern const float kFloatPixelSpecials[];
extern const int kFloatPixelSpecialCount;
extern const uint16_t kIntPixelSpecials[];
extern const int kIntPixelSpecialCount;
extern const PF_Err kHostErrors[];
extern const int kHostErrorCount;

// The byte layout. `io` offers: range(value, lo, hi) for integers, flag(b),
// blob(bytes, max), and the pickers int32/fixed/real, which read either an
// in-range value, a special one or raw bits, and write raw bits.
template <typename IO>
void transfer_world(IO& io, WorldSpec& w, bool with_size) {
    if (with_size) {
        io.range(w.width, 0, kMaxWorldEdge);
        io.range(w.height, 0, kMaxWorldEdge);
    }
    io.range(w.padding_channels, 0, 7);
    io.int32(w.origin_x, -64, 64);
    io.int32(w.origin_y, -64, 64);
    io.range(w.fill, uint8_t{0}, static_cast<uint8_t>(static_cast<int>(Fill::COUNT) - 1));
    io.blob(w.bytes, kMaxFillBytes);
    int32_t edits = static_cast<int32_t>(w.edits.size());
    io.range(edits, 0, kMaxEdits);
    w.edits.resize(static_cast<size_t>(edits));
    for (PixelEdit& e : w.edits) {
        io.range(e.pixel, uint32_t{0}, UINT32_MAX);
        io.range(e.channel, uint8_t{0}, uint8_t{3});
        io.range(e.value, uint8_t{0}, uint8_t{255});
    }
}

// Every parameter the effect declares with a value, in index order, its
// in-range values those of its declaration.
template <typename IO>
void transfer_params(IO& io, ParamValues& values) {
    for (const ParamDecl& decl : kParamDecls) {
        RawValue& v = values[static_cast<size_t>(decl.index)];
        switch (decl.type) {
            case PF_Param_POPUP: io.int32(v.number, 1, decl.num_choices); break;
            case PF_Param_CHECKBOX: io.int32(v.number, 0, 1); break;
            case PF_Param_SLIDER:
                io.int32(v.number, static_cast<int32_t>(decl.valid_min), static_cast<int32_t>(decl.valid_max));
                break;
            case PF_Param_FIX_SLIDER: io.fixed(v.number, to_fixed(decl.valid_min), to_fixed(decl.valid_max)); break;
            case PF_Param_FLOAT_SLIDER: io.real(v.real, decl.valid_min, decl.valid_max); break;
            case PF_Param_ANGLE: io.fixed(v.number, -kAngleReach, kAngleReach); break;
            case PF_Param_POINT:
                io.fixed(v.number, kPointLow, kPointHigh);
                io.fixed(v.y, kPointLow, kPointHigh);
                break;
            default: break;  // the Noise Layer is the scenario's world; groups carry nothing
        }
    }
}

template <typename IO>
void transfer_rect(IO& io, PF_Rect& r) {
    io.int32(r.left, -40, 400);
    io.int32(r.top, -40, 400);
    io.int32(r.right, -40, 400);
    io.int32(r.bottom, -40, 400);
}

template <typename IO>
void transfer_command(IO& io, Command& c) {
    io.range(c.kind, uint8_t{0}, static_cast<uint8_t>(static_cast<int>(CommandKind::COUNT) - 1));
    io.flag(c.drop_basic_suite);
    io.flag(c.has_fault);
    if (c.has_fault) {
        io.range(c.fault_call, uint8_t{0}, uint8_t{255});
        io.range(c.fault_nth, uint8_t{1}, uint8_t{64});
        io.flag(c.fault_null);
        io.range(c.fault_code, uint8_t{0}, uint8_t{255});
    }
    switch (static_cast<CommandKind>(c.kind)) {
        case CommandKind::OTHER_SELECTOR: io.int32(c.selector, 2, 30); break;
        case CommandKind::UPDATE_PARAMS_UI: io.flag(c.effect_on_layer); break;
        case CommandKind::SMART_PRE_RENDER:
            transfer_rect(io, c.request);
            transfer_rect(io, c.result_rect);
            transfer_rect(io, c.max_result_rect);
            transfer_rect(io, c.checkout_result_rect);
            transfer_rect(io, c.checkout_max_rect);
            break;
        case CommandKind::SMART_RENDER:
            io.flag(c.odd_bitdepth);
            if (c.odd_bitdepth) {
                io.range(c.bitdepth_value, int16_t{INT16_MIN}, int16_t{INT16_MAX});
            }
            io.flag(c.deep_flag);
            break;
        default: break;
    }
}

template <typename IO>
void transfer(IO& io, Scenario& s) {
    uint8_t depth_choice = s.depth == 32 ? 2 : s.depth == 16 ? 1 : 0;
    io.range(depth_choice, uint8_t{0}, uint8_t{2});
    s.depth = depth_choice == 2 ? 32 : depth_choice == 1 ? 16 : 8;
    io.range(s.threads, uint8_t{1}, uint8_t{3});
    io.flag(s.layer_size_from_world);
    if (!s.layer_size_from_world) {
        io.int32(s.layer_width, 0, 400);
        io.int32(s.layer_height, 0, 400);
    }
    bool full_resolution = s.downsample_num == 1 && s.downsample_den == 1;
    io.flag(full_resolution);
    if (full_resolution) {
        s.downsample_num = 1;
        s.downsample_den = 1;
    } else {
        io.int32(s.downsample_num, 0, 4);
        auto den = static_cast<int32_t>(s.downsample_den);  // all 32 bits kept
        io.int32(den, 0, 4);
        s.downsample_den = static_cast<uint32_t>(den);
    }
    transfer_params(io, s.params);
    transfer_world(io, s.input, true);
    io.range(s.output_padding_channels, 0, 7);
    io.flag(s.noise_layer_present);
    if (s.noise_layer_present) {
        io.range(s.noise_layer_size, uint8_t{0}, uint8_t{2});
        io.range(s.noise_layer_depth, uint8_t{0}, uint8_t{3});
        transfer_world(io, s.noise_layer, s.noise_layer_size == 2);
    }
    int32_t count = static_cast<int32_t>(s.commands.size());
    io.range(count, 1, kMaxCommands);
    s.commands.resize(static_cast<size_t>(count));
    for (Command& c : s.commands) {
        transfer_command(io, c);
    }
}

// Bytes to scenario, with FuzzedDataProvider's layout; never fails (missing
// bytes read as the smallest choices).
Scenario decode(const uint8_t* data, size_t size);
// Scenario to bytes that decode to the same scenario.
std::vector<uint8_t> encode(const Scenario& scenario);

}  // namespace fuzzing
