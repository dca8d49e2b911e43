// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// Writes the hostile input files of the qel-render tests into a folder.
//
// Usage: qel-make-hostile-inputs FOLDER [ZEROS_MEGABYTES]
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "cli/tools/hostile_inputs.h"

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s FOLDER [ZEROS_MEGABYTES]\n", argv[0]);
        return 2;
    }
    try {
        for (const HostileInput& input : write_hostile_inputs(argv[1], argc == 3 ? std::atoi(argv[2]) : 16)) {
            std::printf("%-32s %s\n", input.name.c_str(), input.content.c_str());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qel-make-hostile-inputs: %s\n", e.what());
        return 1;
    }
    return 0;
}
