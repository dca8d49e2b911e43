// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// One instance of the effect driven through its entry point as a compositing
// host drives it: global setup and parameter setup once, then for every
// frame the parameter values, a smart pre-render and a smart render of the
// whole frame. Every adapter (qel-render, the video filter, the plug-in
// interfaces, the array module) renders its frames through a session and
// keeps only its own translation of values and pixels.
//
// A session serves one render at a time; renders on several threads at
// once take a session each (embed/session_pool.h). The worlds a session
// keeps are reused from frame to frame while their size and depth fit.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "embed/param_table.h"
#include "hostapi/param_indices.h"
#include "hostcore/host.h"

// Where a frame sits: the full-resolution layer, and the scale the frame
// renders at (num/den of full resolution: 1/2 for a half-resolution draft).
struct FrameShape {
    int layer_width = 0;
    int layer_height = 0;
    A_long downsample_num = 1;
    A_u_long downsample_den = 1;
    // The frame's size at its scale: the layer's, rounded up.
    int width() const;
    int height() const;
};

// One parameter's value in the effect's own units: a popup's choice
// (1-based), a checkbox's 0 or 1, whole numbers for sliders (rounded to the
// nearest), percent, degrees, float sliders as they are, and a point's x and
// y in pixels of the full-resolution layer. A parameter not given keeps the
// declared default as a host hands it out (the Center: the middle of the
// layer at the frame's scale).
struct EffectValue {
    bool given = false;
    double x = 0;
    double y = 0;
};

struct EffectValues {
    std::array<EffectValue, PARAM_COUNT> by_index{};  // index 0, the input layer, is never given
    const hostcore::World* noise_layer = nullptr;      // the world the Noise Layer hands out, or none

    void set(int index, double x, double y = 0) { by_index.at(static_cast<size_t>(index)) = {true, x, y}; }
};

struct EffectSession {
    explicit EffectSession(PF_EntryPointFunc entry);

    // Global setup and parameter setup, sent once, before the first frame (the
    // first render does it when no one did before). Returns the first error.
    PF_Err start(const FrameShape& shape);
    bool started() const { return started_; }

    // The parameters the effect declared (empty before start).
    const ParamTable& params() const { return params_; }

    // The values for a frame of `shape` at `time` (in the host's time units),
    // then smart pre-render and smart render of `input` into `output`, whose
    // depth is the render's. Returns the first error; `failed_command` then
    // names the command.
    PF_Err render(const FrameShape& shape, A_long time, const EffectValues& values, hostcore::World& input,
                  hostcore::World& output);
    // The same in its three steps, for a host that times them.
    PF_Err set_values(const FrameShape& shape, A_long time, const EffectValues& values);
    PF_Err pre_render(const hostcore::World& input);
    // After it, host.largest_refused_request() is the largest request of
    // this render that the memory cap (host.max_total_handle_bytes) refused.
    PF_Err render_frame(hostcore::World& input, hostcore::World& output);

    // The parameters the effect hides for these values, by index, as its
    // parameter UI update sets them.
    PF_Err hidden_params(const FrameShape& shape, const EffectValues& values, std::map<int, bool>& hidden);

    // The effect's About text, its line breaks as newlines.
    PF_Err about(std::string& text);

    // The command that failed last ("global setup", "smart render", ...).
    const std::string& failed_command() const { return failed_command_; }
    // What a failure means for a user, in one line: "the effect failed smart
    // render with error 4 (out of memory)". Whether the memory cap refused a
    // request, and how large it was, the host tells
    // (host.largest_refused_request()).
    std::string failure_text(PF_Err err) const;

    hostcore::Host host;
    // Worlds an adapter may keep from frame to frame (fit_world in embed/pixels.h).
    hostcore::World input_world;
    hostcore::World output_world;

private:
    PF_Err note(PF_Err err, const char* command);

    bool started_ = false;
    ParamTable params_;
    std::string failed_command_;
};

// The session's worlds held for one frame and let go after it, for adapters
// whose application renders now and then and should not hold a frame's
// memory between renders.
class WorldsForOneFrame {
public:
    explicit WorldsForOneFrame(EffectSession& session) : session_(session) {}
    ~WorldsForOneFrame() {
        session_.input_world = hostcore::World{};
        session_.output_world = hostcore::World{};
    }
    WorldsForOneFrame(const WorldsForOneFrame&) = delete;
    WorldsForOneFrame& operator=(const WorldsForOneFrame&) = delete;

private:
    EffectSession& session_;
};

// "out of memory", "internal failure" or empty: what an effect error code means.
std::string effect_error_meaning(PF_Err err);
