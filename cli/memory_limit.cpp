// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "cli/memory_limit.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "cli/cli_error.h"

uint64_t default_memory_limit() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long page_size = ::sysconf(_SC_PAGE_SIZE);
    uint64_t total = pages > 0 && page_size > 0 ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(page_size)
                                                : uint64_t{4} << 30;
    // A container's limit ("max" when there is none).
    std::ifstream cgroup("/sys/fs/cgroup/memory.max");
    uint64_t group = 0;
    if (cgroup >> group && group > 0) {
        total = std::min(total, group);
    }
    return total / 4 * 3;
}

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
