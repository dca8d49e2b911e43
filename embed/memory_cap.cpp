// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "embed/memory_cap.h"

#include <algorithm>
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>

#include <fstream>
#endif

namespace {

uint64_t usable_memory() {
#ifdef _WIN32
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    return GlobalMemoryStatusEx(&status) ? static_cast<uint64_t>(status.ullTotalPhys) : uint64_t{4} << 30;
#else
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
    return total;
#endif
}

}  // namespace

uint64_t default_memory_cap() { return usable_memory() / 4 * 3; }

uint64_t environment_memory_cap(std::string& refusal) {
    const char* text = std::getenv("QEL_MEMORY_LIMIT_MB");
    if (text == nullptr) {
        return default_memory_cap();
    }
    uint64_t mb = 0;
    bool digits = *text != '\0';
    for (const char* c = text; *c != '\0' && digits; ++c) {
        digits = *c >= '0' && *c <= '9' && mb <= (uint64_t{1} << 24);
        mb = mb * 10 + static_cast<uint64_t>(*c - '0');
    }
    if (!digits || mb < 16 || mb > (uint64_t{1} << 24)) {
        refusal = std::string("QEL_MEMORY_LIMIT_MB='") + text +
                  "' is not a number of megabytes from 16 to 16777216; taking three quarters of the memory";
        return default_memory_cap();
    }
    return mb << 20;
}
