// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "hostapi/host_memory.h"

#include <limits>

#include "hostapi/suite_cache.h"

PF_Handle host_allocate(PF_InData* in_data, int64_t count, size_t element_size) {
    SuiteCache suites(in_data->pica_basicP);
    // Refuse sizes whose byte count does not fit a signed 64-bit number.
    if (count < 0 || element_size == 0 ||
        static_cast<uint64_t>(count) >
            static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) / element_size) {
        return nullptr;
    }
    const uint64_t bytes = static_cast<uint64_t>(count) * element_size;
    return suites.handle().host_new_handle(bytes);
}

void* host_lock(PF_InData* in_data, PF_Handle handle) {
    if (handle == nullptr) {
        return nullptr;
    }
    SuiteCache suites(in_data->pica_basicP);
    return suites.handle().host_lock_handle(handle);
}

void host_unlock(PF_InData* in_data, PF_Handle handle) {
    SuiteCache suites(in_data->pica_basicP);
    suites.handle().host_unlock_handle(handle);
}

void host_dispose(PF_InData* in_data, PF_Handle handle) {
    SuiteCache suites(in_data->pica_basicP);
    suites.handle().host_dispose_handle(handle);
}
