// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// Writes the seed corpus: one file per seed scenario into the directory
// given as the only argument (fuzz/corpus in the repository).
#include <cstdio>
#include <fstream>

#include "fuzz/seed_scenarios.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 2;
    }
    for (const fuzzing::NamedScenario& seed : fuzzing::seed_scenarios()) {
        const std::vector<uint8_t> bytes = fuzzing::encode(seed.scenario);
        const std::string path = std::string(argv[1]) + "/" + seed.name;
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
