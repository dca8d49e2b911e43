// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// The module's keywords: one for each declared parameter with a short name,
// its value checked as qel-render checks its option and set in the
// effect's units. Refusals are ArrayError (VALUE) naming the keyword and,
// as qel-render words it, the parameter and its valid range.
#pragma once

#include <string>
#include <vector>

#include "python/array_render.h"

// The largest draft reduction, as qel-render's --downsample.
inline constexpr int kLargestDownsample = 1024;

// The declared parameters the keywords set, in declaration order: those
// with a short name.
std::vector<const DeclaredParam*> keyword_params(const ParamTable& table);

// Values in the effect's units, checked as qel-render checks its options
// (out of range, or not whole for a whole-number parameter, is refused).
// `shown` is the value as the caller wrote it.
void set_number(EffectValues& values, const DeclaredParam& p, double v, const std::string& shown);
// A popup's choice by name, in any case ("zoom", "Rotation").
void set_choice(EffectValues& values, const DeclaredParam& p, const std::string& name);
void set_checkbox(EffectValues& values, const DeclaredParam& p, bool on);
// A point in pixels of the full-resolution image.
void set_point(EffectValues& values, const DeclaredParam& p, double x, double y, const std::string& shown_x,
               const std::string& shown_y);
// The draft reduction N (1 to kLargestDownsample).
int checked_downsample(double n, const std::string& shown);

// A popup's choices as keywords take them: lower case.
std::vector<std::string> choice_names(const DeclaredParam& p);

// "'zoom', 'rotation'": a popup's choices as messages list them.
std::string choices_text(const DeclaredParam& p);
