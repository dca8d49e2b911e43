// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// The scenarios the committed seed corpus (fuzz/corpus/) is written from:
// small frames at every depth, every command, the parameter extremes and
// host failures that the fuzzer should start from.
#pragma once

#include <string>
#include <vector>

#include "fuzz/scenario.h"

namespace fuzzing {

struct NamedScenario {
    std::string name;  // the corpus file name
    Scenario scenario;
};

std::vector<NamedScenario> seed_scenarios();

}  // namespace fuzzing
