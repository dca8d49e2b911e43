// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// What the module says about itself, written from the declarations: its
// version, the docstring of radial_blur and the type stub (a .pyi file).
#pragma once

#include <string>

#include "embed/param_table.h"

// "1.1.0", from kEffectVersion.
std::string effect_version_text();

// The docstring of radial_blur and the module's stub (a .pyi file), both
// written from the declarations.
std::string radial_blur_doc(const ParamTable& table);
std::string module_stub(const ParamTable& table);

// How a keyword's Python type, default and range read in the docstring and
// the stub.
std::string python_type(const DeclaredParam& p);
std::string python_default(const DeclaredParam& p);
