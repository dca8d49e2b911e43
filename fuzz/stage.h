// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// A scenario made real: a test host holding the parameter values, the input,
// output and Noise Layer worlds with their pixels, and the host's memory
// limit chosen so that one render stays within the work budget.
#pragma once

#include <cstdint>
#include <vector>

#include "fuzz/scenario.h"
#include "testhost/test_host.h"

namespace fuzzing {

// The host's limit per handle when the budget asks for nothing smaller.
inline constexpr uint64_t kDefaultHandleLimit = uint64_t{32} << 20;

struct Stage {
    testhost::TestHost host;
    int depth = 8;
    hostcore::World input;
    hostcore::World output;
    hostcore::World layer;
    bool has_layer = false;
    // The worlds' whole storage as staged, to prove the effect never wrote them.
    std::vector<uint8_t> input_storage;
    std::vector<uint8_t> layer_storage;
};

// Fills `stage` (freshly constructed) from the scenario.
void stage_scenario(const Scenario& scenario, Stage& stage);

// The bytes of one pixel channel of a depth: 1, 2 or 4.
int channel_bytes(int depth);

}  // namespace fuzzing
