// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// The effect's declared parameters as the command line shows them.
#pragma once

#include <string>

#include "embed/param_table.h"

// How a value is written on the command line: "N", "F", "PCT", "DEG", "X,Y",
// "FILE", "on|off", or a popup's choices ("zoom|rotation").
std::string value_hint(const PF_ParamDef& def);

// The --list-params table: a header and one line per declared parameter.
std::string list_params_text(const ParamTable& table);
