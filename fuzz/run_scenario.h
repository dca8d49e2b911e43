// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// Sends a scenario's commands through the effect's entry point on a staged
// test host and checks, after every command, what must hold whatever the
// input: the return code is 0 or one of the host's error codes (512 when the
// in-data carries no basic suite), the host's counters are back where they
// were (apart from what a release the host refused leaves counted), no world
// padding or input byte was written, and a render without blur or at an
// unrendered bit depth leaves the copy of the input or an untouched output.
#pragma once

#include <string>

#include "fuzz/scenario.h"

namespace fuzzing {

// Empty when every check held, else a description of the first that failed.
std::string run_scenario(const Scenario& scenario);

}  // namespace fuzzing
