// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// libFuzzer entry: every input is a scenario (scenario.h) whose commands run
// through the effect's entry point on the test host; a broken check aborts
// with its description, and the sanitizers report everything else.
#include <cstdio>
#include <cstdlib>

#include "fuzz/run_scenario.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzzing::Scenario scenario = fuzzing::decode(data, size);
    const std::string broken = fuzzing::run_scenario(scenario);
    if (!broken.empty()) {
        std::fprintf(stderr, "qel fuzz: %s\n", broken.c_str());
        std::abort();
    }
    return 0;
}
