// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// The committed fuzz corpus as a standing test: every file runs clean
// through the same checks as under the fuzzer, and the seed files are what
// the seed scenarios encode to.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz/run_scenario.h"
#include "fuzz/seed_scenarios.h"

namespace {

std::vector<uint8_t> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(FuzzCorpus, EveryFileRunsClean) {
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(QEL_FUZZ_CORPUS_DIR)) {
        const std::vector<uint8_t> bytes = read_file(entry.path());
        EXPECT_EQ(fuzzing::run_scenario(fuzzing::decode(bytes.data(), bytes.size())), "")
            << entry.path().filename();
        ++files;
    }
    EXPECT_GE(files, static_cast<int>(fuzzing::seed_scenarios().size()));
}

TEST(FuzzCorpus, SeedFilesAreTheEncodedSeedScenarios) {
    for (const fuzzing::NamedScenario& seed : fuzzing::seed_scenarios()) {
        const std::vector<uint8_t> bytes = fuzzing::encode(seed.scenario);
        EXPECT_EQ(read_file(std::filesystem::path(QEL_FUZZ_CORPUS_DIR) / seed.name), bytes) << seed.name;
        // Decoding gives the scenario back: encoding it again gives the same bytes.
        EXPECT_EQ(fuzzing::encode(fuzzing::decode(bytes.data(), bytes.size())), bytes) << seed.name;
    }
}

}  // namespace
