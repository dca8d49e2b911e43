// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// Image files a careless or hostile user hands to qel-render, made from
// fixed recipes: files that declare far more pixels than they hold,
// truncated and damaged files, a file of zeros, images at the edges of what
// formats hold, and files whose structure the tool must not flatten without
// a word. The hostile-input tests render them; `qel-make-hostile-inputs
// FOLDER` writes them for a look by hand.
#pragma once

#include <string>
#include <vector>

struct HostileInput {
    std::string name;     // file name in the folder
    std::string content;  // what it is, for messages
};

// Writes every file into `folder` (which must exist). `zeros_megabytes` is
// the size of the file of zeros named like a PNG. Returns the files written.
std::vector<HostileInput> write_hostile_inputs(const std::string& folder, int zeros_megabytes);
