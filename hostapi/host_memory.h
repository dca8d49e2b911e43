// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// Host memory: handles from the host's handle suite, each operation through a
// suite cache of its own, and the one guard that pairs allocate with dispose
// and lock with unlock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hostapi/pf_in_out.h"

// Asks the host for count × element_size bytes. Sizes are formed in 64 bits;
// a negative count or a size that cannot be addressed gives no handle.
PF_Handle host_allocate(PF_InData* in_data, int64_t count, size_t element_size);
// Null for a null handle, without a host call.
void* host_lock(PF_InData* in_data, PF_Handle handle);
void host_unlock(PF_InData* in_data, PF_Handle handle);
void host_dispose(PF_InData* in_data, PF_Handle handle);

// A locked host handle of `count` elements of T. `allocate` reports whether
// the host supplied the memory. `release` unlocks then disposes and may be
// called again after a host-service exception interrupted it; the destructor
// releases whatever is still held and never throws.
template <typename T>
struct HostBuffer {
    PF_InData* in_data = nullptr;
    PF_Handle handle = nullptr;
    T* data = nullptr;

    HostBuffer() = default;
    HostBuffer(const HostBuffer&) = delete;
    HostBuffer& operator=(const HostBuffer&) = delete;
    ~HostBuffer() {
        try {
            release();
        } catch (...) {
            // Only reached while another exception unwinds or the host refused
            // its handle suite twice; nothing more can be given back then.
        }
    }

    bool allocate(PF_InData* in, int64_t count) {
        release();
        in_data = in;
        handle = host_allocate(in_data, count, sizeof(T));
        if (handle == nullptr) {
            return false;
        }
        data = static_cast<T*>(host_lock(in_data, handle));
        if (data == nullptr) {
            release();
            return false;
        }
        return true;
    }

    void release() {
        if (data != nullptr) {
            host_unlock(in_data, handle);
            data = nullptr;
        }
        if (handle != nullptr) {
            host_dispose(in_data, handle);
            handle = nullptr;
        }
    }
};
