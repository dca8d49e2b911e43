// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// One run of qel-render: everything between the parsed command line and the
// files written.
#pragma once

#include <string>

#include "cli/options.h"
#include "embed/effect_session.h"

// Runs the command line on an effect session. Prints results on
// stdout, notes, warnings and timings on stderr. Returns the exit status;
// throws CliError for every failure. The options, the output and the memory
// a render needs are checked before any rendering; an output is written
// whole or not at all, and an animation that fails at a frame keeps the
// frames finished before it.
int run_render_job(const Options& options, EffectSession& session);
