// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// Fails every host call each command makes, one at a time and in each way
// the host can fail (an error code; nothing handed out where the call hands
// something out), and checks the code the effect returns, that nothing is
// left allocated or checked out beyond what the host itself refused to take
// back, and that what the command produces is the full result, the copy of
// the input (renders), untouched, or (declarations and visibility changes,
// which are made one after another) the first part of the full result.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/entry_point.h"
#include "hostapi/param_indices.h"
#include "testhost/test_host.h"
#include "support/frames.h"
#include "support/render_setup.h"

namespace {

using hostcore::Call;
using testhost::Counters;
using testhost::left_by_refused_release;
using hostcore::FailMode;
using Host = testhost::TestHost;
using hostcore::World;
using testframes::Look;

constexpr int kWidth = 20, kHeight = 14;
constexpr PF_Err kInjected = 77;
constexpr int kFetchedParams = 17;  // the fetch's check-outs; the Noise Layer's comes after

enum class Command { ABOUT, GLOBAL_SETUP, PARAMS_SETUP, VISIBILITY, PRE_RENDER, SMART_RENDER, DIRECT_RENDER };

struct Case {
    const char* name;
    Command command;
    int depth = 8;
    Look look = Look::ZOOM_ALL_FEATURES;
};

struct Fault {
    Call call = Call::COUNT;  // none
    int nth = 0;
    FailMode mode = FailMode::ERROR_CODE;
};

struct Result {
    PF_Err err = PF_Err_NONE;
    std::vector<uint8_t> produced;   // what the command wrote
    std::vector<uint8_t> untouched;  // the same before the command
    std::vector<uint8_t> copy;       // renders: the input's pixels
    Counters counters;
    int64_t calls[static_cast<int>(Call::COUNT)] = {};  // calls the command made, by kind
    bool padding_intact = true;
};

template <typename T>
void append(std::vector<uint8_t>& bytes, const T& value) {
    const auto* p = reinterpret_cast<const uint8_t*>(&value);
    bytes.insert(bytes.end(), p, p + sizeof(T));
}

std::vector<uint8_t> pixel_bytes(const World& w) {
    std::vector<uint8_t> bytes;
    const size_t row = static_cast<size_t>(w.world.width) * static_cast<size_t>(w.pixel_bytes());
    for (int y = 0; y < w.world.height; ++y) {
        const uint8_t* p = w.storage.data() + static_cast<size_t>(y) * static_cast<size_t>(w.world.rowbytes);
        bytes.insert(bytes.end(), p, p + row);
    }
    return bytes;
}

// Each declaration without its name (the names are the string table's,
// checked elsewhere; a refused string copy only leaves one empty).
std::vector<uint8_t> declarations(const Host& host) {
    std::vector<uint8_t> bytes;
    for (PF_ParamDef def : host.declared) {
        std::memset(def.name, 0, sizeof(def.name));
        append(bytes, def);
    }
    return bytes;
}

// The hidden state of the noise controls, in the order they are changed.
std::vector<uint8_t> visibility(const Host& host) {
    std::vector<uint8_t> bytes;
    for (int index : {PARAM_NOISE_LAYER, PARAM_NOISE_SEED, PARAM_NOISE_OFFSET, PARAM_NOISE_THICKNESS}) {
        const auto it = host.stream_hidden.find(index);
        if (it != host.stream_hidden.end()) {
            bytes.push_back(static_cast<uint8_t>(index));
            bytes.push_back(it->second ? 1 : 0);
        }
    }
    return bytes;
}

std::vector<uint8_t> pre_render_output(const PF_PreRenderOutput& out) {
    std::vector<uint8_t> bytes;
    append(bytes, out.result_rect);
    append(bytes, out.max_result_rect);
    append(bytes, out.flags);
    return bytes;
}

// Runs the case's command once on a fresh host, with `fault` armed just
// before it. `with_layer` false renders as if no Noise Layer were chosen.
Result run_case(const Case& c, const Fault& fault, bool with_layer = true) {
    Host host;
    testframes::prepare_host(host, kWidth, kHeight, c.look);
    host.set_float(PARAM_QUALITY, 2.0);  // 720 angles keep the sweep quick
    if (c.look == Look::ROTATION_WITH_NOISE_LAYER) {
        host.set_slider(PARAM_OUTER_STRENGTH, 60);
        host.set_slider(PARAM_INNER_STRENGTH, 35);
    }
    World input = hostcore::make_world(c.depth, kWidth, kHeight, 4 * (c.depth / 8));
    testframes::fill_shapes(input);
    World layer = hostcore::make_world(c.depth, kWidth, kHeight);
    testframes::fill_shapes(layer);
    host.set_layer(PARAM_NOISE_LAYER, with_layer ? &layer : nullptr);
    World output = hostcore::make_world(c.depth, kWidth, kHeight, 8);
    for (int y = 0; y < kHeight; ++y) {
        std::memset(output.storage.data() + static_cast<size_t>(y) * static_cast<size_t>(output.world.rowbytes),
                    0x3C, static_cast<size_t>(kWidth * output.pixel_bytes()));
    }
    if (c.command == Command::VISIBILITY) {
        EXPECT_EQ(host.global_setup(), PF_Err_NONE);
        host.set_popup(PARAM_NOISE_TYPE, NOISE_BLOCK);
    }
    std::memset(host.out_data.return_msg, 'x', sizeof(host.out_data.return_msg));
    PF_PreRenderOutput pre{};
    pre.result_rect = PF_Rect{0, 0, 5, 5};
    pre.max_result_rect = PF_Rect{0, 0, 5, 5};
    host.checkout_result.result_rect = PF_Rect{-2, -2, 12, 10};
    host.checkout_result.max_result_rect = PF_Rect{-6, -6, 30, 20};

    Result r;
    int64_t before[static_cast<int>(Call::COUNT)];
    for (int k = 0; k < static_cast<int>(Call::COUNT); ++k) before[k] = host.call_count(static_cast<Call>(k));
    if (fault.call != Call::COUNT) host.fail_nth(fault.call, fault.nth, fault.mode, kInjected);
    switch (c.command) {
        case Command::ABOUT:
            r.untouched.assign(host.out_data.return_msg, host.out_data.return_msg + sizeof(host.out_data.return_msg));
            r.err = host.about();
            r.produced.assign(host.out_data.return_msg, host.out_data.return_msg + sizeof(host.out_data.return_msg));
            break;
        case Command::GLOBAL_SETUP:
            r.err = host.global_setup();
            // Written before anything that can fail: always the full result.
            append(r.produced, host.out_data.my_version);
            append(r.produced, host.out_data.out_flags);
            append(r.produced, host.out_data.out_flags2);
            break;
        case Command::PARAMS_SETUP:
            r.err = host.params_setup();
            r.produced = declarations(host);
            break;
        case Command::VISIBILITY:
            r.err = host.update_params_ui();
            r.produced = visibility(host);
            break;
        case Command::PRE_RENDER: {
            PF_PreRenderOutput unchanged = pre;
            unchanged.flags = PF_RenderOutputFlag_RETURNS_EXTRA_PIXELS;  // set whatever happens
            r.untouched = pre_render_output(unchanged);
            PF_RenderRequest request{};
            request.rect = PF_Rect{3, 3, 8, 8};
            r.err = host.smart_pre_render(request, pre);
            r.produced = pre_render_output(pre);
            break;
        }
        case Command::SMART_RENDER:
        case Command::DIRECT_RENDER:
            r.untouched = pixel_bytes(output);
            r.copy = pixel_bytes(input);
            r.err = c.command == Command::SMART_RENDER ? host.smart_render(input, output, c.depth)
                                                       : host.render(input, output);
            r.produced = pixel_bytes(output);
            break;
    }
    for (int k = 0; k < static_cast<int>(Call::COUNT); ++k) {
        r.calls[k] = host.call_count(static_cast<Call>(k)) - before[k];
    }
    r.counters = host.counters();
    r.padding_intact = input.padding_intact() && output.padding_intact() && layer.padding_intact();
    return r;
}

bool is_render(Command c) { return c == Command::SMART_RENDER || c == Command::DIRECT_RENDER; }

// Which calls can also fail by handing nothing out. Parameter check-outs hand
// out a value, which the effect cannot tell from a real one, except for the
// Noise Layer's, whose world can be missing.
bool can_give_nothing(const Case& c, Call call, int nth) {
    switch (call) {
        case Call::ACQUIRE_SUITE:
        case Call::REGISTER_WITH_AEGP:
        case Call::GET_EFFECT_LAYER:
        case Call::GET_NEW_EFFECT_FOR_EFFECT:
        case Call::GET_NEW_EFFECT_STREAM_BY_INDEX:
        case Call::NEW_HANDLE:
        case Call::LOCK_HANDLE:
        case Call::STRCPY:
        case Call::CHECKOUT_LAYER:
        case Call::CHECKOUT_LAYER_PIXELS:
        case Call::CHECKOUT_OUTPUT: return true;
        case Call::CHECKOUT_PARAM: return is_render(c.command) && nth > kFetchedParams;
        default: return false;
    }
}

// The code the effect's rules give for the failure.
PF_Err expected_code(const Case& c, Call call, int nth, FailMode mode) {
    const bool error = mode == FailMode::ERROR_CODE;
    switch (call) {
        case Call::ACQUIRE_SUITE: return PF_Err_INTERNAL_STRUCT_DAMAGED;  // the suite cache's exception
        case Call::RELEASE_SUITE:
        case Call::UNLOCK_HANDLE:
        case Call::DISPOSE_HANDLE:
        case Call::ANSI_SPRINTF:
        case Call::REGISTER_WITH_AEGP:
        case Call::STRCPY:
        case Call::GET_EFFECT_LAYER:
        case Call::GET_NEW_EFFECT_FOR_EFFECT: return PF_Err_NONE;  // results the effect does not act on
        case Call::NEW_HANDLE:
        case Call::LOCK_HANDLE: return PF_Err_OUT_OF_MEMORY;
        case Call::GET_NEW_EFFECT_STREAM_BY_INDEX:
        case Call::CHECKOUT_LAYER_PIXELS:
        case Call::CHECKOUT_OUTPUT: return error ? kInjected : PF_Err_BAD_CALLBACK_PARAM;  // success without it
        case Call::CHECKOUT_LAYER: return error ? kInjected : PF_Err_NONE;
        case Call::CHECKOUT_PARAM:
            // A missing value reads as 0 (visibility: not the Layer type); a
            // missing Noise Layer world as no layer chosen.
            return error ? kInjected : PF_Err_NONE;
        case Call::CHECKIN_PARAM:
            // The Noise Layer's record goes back at the end of a finished render.
            return is_render(c.command) && nth > kFetchedParams ? PF_Err_NONE : kInjected;
        default: return kInjected;  // add_param, copy, flag change, stream and effect disposal
    }
}

bool is_prefix(const std::vector<uint8_t>& part, const std::vector<uint8_t>& whole) {
    return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

class FaultSweep : public ::testing::TestWithParam<Case> {};

TEST_P(FaultSweep, EveryHostCallFailingInEachWay) {
    const Case& c = GetParam();
    const Result full = run_case(c, Fault{});
    ASSERT_EQ(full.err, PF_Err_NONE);
    ASSERT_TRUE(full.counters.all_zero());
    if (is_render(c.command)) {
        ASSERT_NE(full.produced, full.copy);  // it blurred
    }
    const bool layer_checked_out = is_render(c.command) && full.calls[static_cast<int>(Call::CHECKOUT_PARAM)] > kFetchedParams;
    const std::vector<uint8_t> without_layer = layer_checked_out ? run_case(c, Fault{}, false).produced : full.produced;
    const bool made_one_by_one = c.command == Command::PARAMS_SETUP || c.command == Command::VISIBILITY;

    int runs = 0;
    for (int k = 0; k < static_cast<int>(Call::COUNT); ++k) {
        const Call call = static_cast<Call>(k);
        for (int n = 1; n <= full.calls[k]; ++n) {
            for (FailMode mode : {FailMode::ERROR_CODE, FailMode::NULL_RESULT}) {
                if (mode == FailMode::NULL_RESULT && !can_give_nothing(c, call, n)) continue;
                SCOPED_TRACE(::testing::Message() << hostcore::call_name(call) << " #" << n
                                                  << (mode == FailMode::ERROR_CODE ? " error" : " nothing"));
                const Result r = run_case(c, Fault{call, n, mode});
                ++runs;
                EXPECT_EQ(r.err, expected_code(c, call, n, mode));
                Counters expected = left_by_refused_release(call);
                EXPECT_TRUE(r.counters == expected);
                EXPECT_TRUE(r.padding_intact);
                const bool missing_layer = call == Call::CHECKOUT_PARAM && mode == FailMode::NULL_RESULT;
                EXPECT_TRUE(r.produced == full.produced || r.produced == r.untouched ||
                            (!r.copy.empty() && r.produced == r.copy) ||
                            (made_one_by_one && is_prefix(r.produced, full.produced)) ||
                            (missing_layer && r.produced == without_layer));
                if (is_render(c.command) && r.err == PF_Err_NONE) {
                    EXPECT_EQ(r.produced, missing_layer ? without_layer : full.produced);
                }
            }
        }
    }
    EXPECT_GT(runs, 0);
}

const Case kCases[] = {
    {"about", Command::ABOUT},
    {"global_setup", Command::GLOBAL_SETUP},
    {"params_setup", Command::PARAMS_SETUP},
    {"visibility", Command::VISIBILITY},
    {"pre_render", Command::PRE_RENDER},
    {"smart_render_zoom_8", Command::SMART_RENDER, 8, Look::ZOOM_ALL_FEATURES},
    {"smart_render_zoom_16", Command::SMART_RENDER, 16, Look::ZOOM_ALL_FEATURES},
    {"smart_render_zoom_32", Command::SMART_RENDER, 32, Look::ZOOM_ALL_FEATURES},
    {"smart_render_rotation_layer_8", Command::SMART_RENDER, 8, Look::ROTATION_WITH_NOISE_LAYER},
    {"smart_render_rotation_layer_16", Command::SMART_RENDER, 16, Look::ROTATION_WITH_NOISE_LAYER},
    {"smart_render_rotation_layer_32", Command::SMART_RENDER, 32, Look::ROTATION_WITH_NOISE_LAYER},
    {"direct_render_zoom_8", Command::DIRECT_RENDER, 8, Look::ZOOM_ALL_FEATURES},
    {"direct_render_rotation_layer_16", Command::DIRECT_RENDER, 16, Look::ROTATION_WITH_NOISE_LAYER},
};

INSTANTIATE_TEST_SUITE_P(Commands, FaultSweep, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& param_info) { return std::string(param_info.param.name); });

}  // namespace
