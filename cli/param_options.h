// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// Which command-line option sets which effect parameter: each parameter the
// effect declares with a short name has the option of that name, written
// with dashes (outer_strength is --outer-strength).
#pragma once

#include <string>
#include <string_view>

// The option of a parameter index, without the dashes; empty when none sets
// it (the input layer, group starts and ends).
std::string option_for_index(int index);

// The parameter index an option sets, or 0 when there is no such option.
int index_for_option(std::string_view option);
