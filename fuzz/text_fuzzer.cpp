// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// libFuzzer entry for qel-render's text parsers: the first byte picks one,
// the rest is its text.
//   0: a frame slot pattern, a newline, a path: the slot checks, the frame
//      paths, and the frame a path stands for; a pattern that passes its
//      check gives back every frame number it writes.
//   1: a frame range (--frames), in both forms; a range read is in order.
//   2: a parameter value (the second byte picks the parameter): a number,
//      a START:END ramp or keyframes, converted and checked against the
//      parameters the effect declared; the value is read at a few frames.
// A refusal is a CliError; the sanitizers report everything else.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/animation.h"
#include "cli/cli_error.h"
#include "cli/effect_driver.h"
#include "cli/param_options.h"
#include "cli/param_values.h"

extern "C" PF_Err entryPointFunc(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                                 PF_LayerDef* output, void* extra);

namespace {

[[noreturn]] void broken(const std::string& what) {
    std::fprintf(stderr, "qel fuzz: %s\n", what.c_str());
    std::abort();
}

void frame_slots(const std::string& text) {
    const size_t newline = text.find('\n');
    const std::string pattern = text.substr(0, newline);
    const std::string path = newline == std::string::npos ? std::string() : text.substr(newline + 1);
    const bool slot = has_frame_slot(pattern);
    bool checked = true;
    try {
        check_frame_slot(pattern, "output");
    } catch (const CliError&) {
        checked = false;
    }
    frame_of_path(pattern, path);
    for (const int frame : {0, 1, 7, 1234, kLastFrameNumber}) {
        const std::string written = frame_path(pattern, frame);
        const int back = frame_of_path(pattern, written);
        if (slot && checked && back != frame) {
            broken("pattern '" + pattern + "' writes frame " + std::to_string(frame) + " as '" + written +
                   "', read back as " + std::to_string(back));
        }
    }
}

void frame_range(const std::string& text) {
    for (const bool count_form : {false, true}) {
        try {
            const FrameRange range = parse_frame_range("frames", text, count_form);
            if (range.first > range.last || range.count() > kMostFrames || range.first < 0 ||
                range.last > kLastFrameNumber) {
                broken("'" + text + "' read as frames " + range_text(range));
            }
        } catch (const CliError&) {
        }
    }
}

const ParamTable& param_table() {
    static const ParamTable table = [] {
        EffectSession session(entryPointFunc);
        return start_effect(session, FrameSize{64, 48, 1});
    }();
    return table;
}

void param_value(const std::string& text) {
    if (text.empty()) return;
    const ParamTable& table = param_table();
    std::vector<const DeclaredParam*> named;
    for (const DeclaredParam& p : table.params) {
        if (!option_for_index(p.index).empty()) named.push_back(&p);
    }
    const DeclaredParam& param = *named[static_cast<unsigned char>(text[0]) % named.size()];
    const std::vector<ParamSetting> settings{{option_for_index(param.index), param.index, text.substr(1)}};
    std::vector<ParamValue> values;
    try {
        values = resolve_param_values(settings, table);
    } catch (const CliError&) {
        return;
    }
    const FrameRange animation{1, 100};
    for (const ParamValue& value : values) {
        for (const int frame : {-5, 1, 2, 50, 100, 1000}) {
            for (int component = 0; component < 2; ++component) {
                const double v = value_at(value, component, frame, animation);
                if (std::isnan(v)) broken("a NaN value at frame " + std::to_string(frame));
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 3) {
        case 0: frame_slots(text); break;
        case 1: frame_range(text); break;
        default: param_value(text); break;
    }
    return 0;
}
