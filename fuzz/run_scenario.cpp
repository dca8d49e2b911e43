// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "fuzz/run_scenario.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "fuzz/render_budget.h"
#include "fuzz/stage.h"
#include "hostapi/param_indices.h"

namespace fuzzing {

namespace {

using hostcore::Call;
using testhost::Counters;
using testhost::left_by_refused_release;
using hostcore::FailMode;

const char* kind_name(CommandKind kind) {
    static const char* const kNames[] = {"about",       "global setup",     "params setup",
                                         "params UI",   "smart pre-render", "smart render",
                                         "direct render", "other selector"};
    const int i = static_cast<int>(kind);
    return i >= 0 && i < static_cast<int>(CommandKind::COUNT) ? kNames[i] : "?";
}

// Calls that hand something out (a suite, handle, pointer, layer, reference,
// world, id or record) and so can also fail by giving nothing back.
bool can_give_nothing(Call call) {
    switch (call) {
        case Call::ACQUIRE_SUITE:
        case Call::REGISTER_WITH_AEGP:
        case Call::GET_EFFECT_LAYER:
        case Call::GET_NEW_EFFECT_FOR_EFFECT:
        case Call::GET_NEW_EFFECT_STREAM_BY_INDEX:
        case Call::NEW_HANDLE:
        case Call::LOCK_HANDLE:
        case Call::CHECKOUT_PARAM:
        case Call::STRCPY:
        case Call::CHECKOUT_LAYER:
        case Call::CHECKOUT_LAYER_PIXELS:
        case Call::CHECKOUT_OUTPUT: return true;
        default: return false;
    }
}

Counters plus(const Counters& a, const Counters& b) {
    Counters c = a;
    c.live_handles += b.live_handles;
    c.locked_handles += b.locked_handles;
    c.acquired_suites += b.acquired_suites;
    c.checked_out_params += b.checked_out_params;
    c.live_effect_refs += b.live_effect_refs;
    c.live_streams += b.live_streams;
    c.bad_calls += b.bad_calls;
    return c;
}

std::string describe(const Counters& c) {
    std::ostringstream o;
    o << "handles " << c.live_handles << ", locked " << c.locked_handles << ", suites "
      << c.acquired_suites << ", params " << c.checked_out_params << ", effects "
      << c.live_effect_refs << ", streams " << c.live_streams << ", bad calls " << c.bad_calls;
    return o.str();
}

bool is_host_code(PF_Err err) {
    return err == PF_Err_NONE || std::find(kHostErrors, kHostErrors + kHostErrorCount, err) !=
                                     kHostErrors + kHostErrorCount;
}

bool is_empty(const PF_Rect& r) { return r.left >= r.right || r.top >= r.bottom; }

PF_Rect united(const PF_Rect& src, PF_Rect dst) {
    if (is_empty(dst)) {
        return src;
    }
    if (!is_empty(src)) {
        dst.left = std::min(dst.left, src.left);
        dst.top = std::min(dst.top, src.top);
        dst.right = std::max(dst.right, src.right);
        dst.bottom = std::max(dst.bottom, src.bottom);
    }
    return dst;
}

bool same_rect(const PF_Rect& a, const PF_Rect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The pixel bytes of two worlds of one shape are equal (padding not compared).
bool same_pixels(const hostcore::World& a, const hostcore::World& b) {
    const size_t row = static_cast<size_t>(a.world.width) * static_cast<size_t>(a.pixel_bytes());
    for (int y = 0; y < a.world.height; ++y) {
        if (std::memcmp(a.storage.data() + static_cast<int64_t>(y) * a.world.rowbytes,
                        b.storage.data() + static_cast<int64_t>(y) * b.world.rowbytes, row) != 0) {
            return false;
        }
    }
    return true;
}

struct Runner {
    const Scenario& scenario;
    Stage& stage;
    std::string broken;

    void fail(size_t index, const Command& c, const std::string& what) {
        if (broken.empty()) {
            std::ostringstream o;
            o << "command " << index << " (" << kind_name(static_cast<CommandKind>(c.kind)) << "): " << what;
            broken = o.str();
        }
    }

    void set_deep(bool deep) {
        for (hostcore::World* w : {&stage.input, &stage.output}) {
            w->world.world_flags = deep ? (w->world.world_flags | PF_WorldFlag_DEEP)
                                        : (w->world.world_flags & ~PF_WorldFlag_DEEP);
        }
    }

    void run(size_t index, const Command& c) {
        testhost::TestHost& host = stage.host;
        const auto kind = static_cast<CommandKind>(c.kind);
        Call fault_call = Call::COUNT;
        if (c.has_fault) {
            fault_call = static_cast<Call>(c.fault_call % static_cast<int>(Call::COUNT));
            const FailMode mode =
                c.fault_null && can_give_nothing(fault_call) ? FailMode::NULL_RESULT : FailMode::ERROR_CODE;
            host.fail_nth(fault_call, c.fault_nth, mode, kHostErrors[c.fault_code % kHostErrorCount]);
        }
        if (c.drop_basic_suite) {
            host.drop_basic_suite();
        }
        const Counters before = host.counters();
        const std::vector<uint8_t> output_before = stage.output.storage;
        const PF_OutData out_before = host.out_data;

        PF_Err err = PF_Err_NONE;
        bool rendered = false;    // a render at a depth the effect renders
        bool unrendered = false;  // a smart render at a depth it does not
        PF_PreRenderOutput pre{};
        PF_Rect expected_result{}, expected_max{};
        switch (kind) {
            case CommandKind::ABOUT: err = host.about(); break;
            case CommandKind::GLOBAL_SETUP: err = host.global_setup(); break;
            case CommandKind::PARAMS_SETUP: err = host.params_setup(); break;
            case CommandKind::UPDATE_PARAMS_UI:
                host.effect_on_layer = c.effect_on_layer;
                err = host.update_params_ui();
                break;
            case CommandKind::SMART_PRE_RENDER: {
                PF_RenderRequest request{};
                request.rect = c.request;
                pre.result_rect = c.result_rect;
                pre.max_result_rect = c.max_result_rect;
                host.checkout_result = PF_CheckoutResult{};
                host.checkout_result.result_rect = c.checkout_result_rect;
                host.checkout_result.max_result_rect = c.checkout_max_rect;
                expected_result = united(c.checkout_result_rect, c.result_rect);
                expected_max = united(c.checkout_max_rect, c.max_result_rect);
                err = host.smart_pre_render(request, pre);
                break;
            }
            case CommandKind::DIRECT_RENDER:
                if (stage.depth != 32) {
                    set_deep(stage.depth == 16);
                    err = host.render(stage.input, stage.output);
                    rendered = true;
                    break;
                }
                [[fallthrough]];  // no direct render of float worlds: a smart one instead
            case CommandKind::SMART_RENDER: {
                int bitdepth = stage.depth;
                if (c.odd_bitdepth) {
                    bitdepth = c.bitdepth_value;
                    if (bitdepth == 8 || bitdepth == 16 || bitdepth == 32) {
                        bitdepth = 0;
                    }
                }
                set_deep(c.deep_flag);
                err = host.smart_render(stage.input, stage.output, bitdepth);
                rendered = !c.odd_bitdepth;
                unrendered = c.odd_bitdepth;
                break;
            }
            default: {
                PF_Cmd selector = c.selector;
                for (PF_Cmd handled : {0, 1, 4, 11, 14, 23, 24}) {
                    if (selector == handled) {
                        selector = 2;
                    }
                }
                err = host.send(selector, nullptr, nullptr, nullptr);
                break;
            }
        }

        host.in_data.pica_basicP = &host.basic_suite;
        const bool fired = c.has_fault && !host.faults_pending();
        host.clear_faults();

        std::ostringstream code;
        code << "returned " << err;
        if (!is_host_code(err)) {
            fail(index, c, code.str() + ", not a host error code");
        }
        const bool uses_suites = kind != CommandKind::PARAMS_SETUP && kind != CommandKind::OTHER_SELECTOR;
        if (c.drop_basic_suite && uses_suites && err != PF_Err_INTERNAL_STRUCT_DAMAGED) {
            fail(index, c, code.str() + " without a basic suite, not 512");
        }
        if (kind == CommandKind::OTHER_SELECTOR &&
            (err != PF_Err_NONE || std::memcmp(&out_before, &host.out_data, sizeof(PF_OutData)) != 0)) {
            fail(index, c, code.str() + " or wrote the out-data for a selector it does not handle");
        }

        const Counters expected = plus(before, fired ? left_by_refused_release(fault_call) : Counters{});
        const Counters after = host.counters();
        if (after != expected) {
            fail(index, c, "host counters " + describe(after) + ", expected " + describe(expected));
        }

        if (!stage.input.padding_intact() || !stage.output.padding_intact() ||
            (stage.has_layer && !stage.layer.padding_intact())) {
            fail(index, c, "row padding or guard bytes of a world written");
        }
        if (stage.input.storage != stage.input_storage ||
            (stage.has_layer && stage.layer.storage != stage.layer_storage)) {
            fail(index, c, "input or Noise Layer world written");
        }

        if (kind == CommandKind::SMART_PRE_RENDER && !c.drop_basic_suite) {
            if (pre.flags != PF_RenderOutputFlag_RETURNS_EXTRA_PIXELS) {
                fail(index, c, "pre-render output flags not set");
            }
            // A failed checkout reports the cleared record, whose empty
            // rectangles still replace empty ones of the output.
            const bool checked_out = !(fired && fault_call == Call::CHECKOUT_LAYER);
            const PF_Rect want_result = checked_out ? expected_result : united(PF_Rect{}, c.result_rect);
            const PF_Rect want_max = checked_out ? expected_max : united(PF_Rect{}, c.max_result_rect);
            if (!same_rect(pre.result_rect, want_result) || !same_rect(pre.max_result_rect, want_max)) {
                fail(index, c, "pre-render result rectangles are not the unions");
            }
        }
        if (kind == CommandKind::PARAMS_SETUP && !c.has_fault && err == PF_Err_NONE &&
            (host.declared.size() != PARAM_COUNT - 1 || host.out_data.num_params != PARAM_COUNT)) {
            fail(index, c, "parameter setup did not declare all parameters");
        }
        if (kind == CommandKind::GLOBAL_SETUP &&
            (host.out_data.my_version != 0x88000u || host.out_data.out_flags != 0x6000040 ||
             host.out_data.out_flags2 != 0x1408)) {
            fail(index, c, "global setup did not declare version and flags");
        }
        if (unrendered && err == PF_Err_NONE && stage.output.storage != output_before) {
            fail(index, c, "output written at a bit depth that is not rendered");
        }
        if (rendered && err == PF_Err_NONE && !fired && !blurs(scenario.params) &&
            !same_pixels(stage.output, stage.input)) {
            fail(index, c, "a render without blur is not the copy of the input");
        }
    }
};

}  // namespace

std::string run_scenario(const Scenario& scenario) {
    Stage stage;
    stage_scenario(scenario, stage);
    Runner runner{scenario, stage, {}};
    for (size_t i = 0; i < scenario.commands.size() && runner.broken.empty(); ++i) {
        runner.run(i, scenario.commands[i]);
    }
    return runner.broken;
}

}  // namespace fuzzing
