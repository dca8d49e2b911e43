// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "cli/memory_limit.h"

#include "cli/cli_error.h"
#include "embed/memory_cap.h"

uint64_t default_memory_limit() { return default_memory_cap(); }

uint64_t memory_limit_bytes(int megabytes_given) {
    return megabytes_given > 0 ? static_cast<uint64_t>(megabytes_given) << 20 : default_memory_limit();
}

std::string memory_limit_text(uint64_t limit) {
    return "the memory limit of " + std::to_string(limit >> 20) + " MB (raise it with --memory-limit MB)";
}

void check_image_memory(const std::string& path, const std::string& what, uint64_t width, uint64_t height,
                        uint64_t bytes, uint64_t limit) {
    if (bytes > limit) {
        throw CliError{what + " '" + path + "': " + std::to_string(width) + " x " + std::to_string(height) +
                       " pixels need " + std::to_string(megabytes(bytes)) + " MB, more than " +
                       memory_limit_text(limit)};
    }
}
