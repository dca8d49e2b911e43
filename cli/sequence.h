// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// Image sequences on disk: the numbered files a pattern with a frame slot
// names (shot_####.exr: shot_1001.exr ... shot_1100.exr).
#pragma once

#include <string>

#include "cli/animation.h"

// The frames of the sequence found on disk, first to last. With `wanted`
// (not null), those frames, which must lie in the sequence. Every frame of
// the result exists as a file. Throws CliError naming the pattern as `what`
// ("input") and the first missing frame, or saying that no file matches.
FrameRange find_sequence(const std::string& pattern, const std::string& what, const FrameRange* wanted);
