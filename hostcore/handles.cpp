// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// The handle suite: real memory behind every handle, and what is locked.
#include <algorithm>
#include <cstring>
#include <new>

#include "hostcore/host_state.h"

namespace hostcore::detail {

namespace {

// More than any host could supply; also keeps a sanitizer's allocator from
// aborting on an absurd request instead of failing it.
constexpr uint64_t kLargestHandle = uint64_t{1} << 40;

int64_t handle_size(const Host& host, PF_Handle handle) {
    const auto it = host.state->handles.find(handle);
    return it != host.state->handles.end() ? static_cast<int64_t>(it->second->size) : -1;
}

PF_Handle host_new_handle(uint64_t size) {
    Host* host = current_host();
    if (host == nullptr) {
        return nullptr;
    }
    const CallFailure outcome = begin_call(*host, Call::NEW_HANDLE);
    const int64_t arg = static_cast<int64_t>(std::min<uint64_t>(size, INT64_MAX));
    if (outcome.fail) {
        end_call(*host, Call::NEW_HANDLE, arg, no_text, outcome.code);
        return nullptr;
    }
    std::unique_ptr<HandleCell> cell;
    const uint64_t live = host->state->live_handle_bytes;
    const bool within_total = size <= host->max_total_handle_bytes && live <= host->max_total_handle_bytes - size;
    if (!within_total) {
        host->state->largest_refused_request = std::max(host->state->largest_refused_request, size);
    }
    if (within_total && size <= host->max_handle_bytes && size <= kLargestHandle) {
        cell.reset(new (std::nothrow) HandleCell);
        if (cell != nullptr) {
            // Size 0 still gets a valid, lockable handle.
            cell->bytes.reset(allocate_bytes(static_cast<size_t>(size)));
        }
    }
    if (cell == nullptr || cell->bytes == nullptr) {
        end_call(*host, Call::NEW_HANDLE, arg, no_text, PF_Err_OUT_OF_MEMORY);
        return nullptr;
    }
    if (host->new_handle_fill >= 0) {
        std::memset(cell->bytes.get(), host->new_handle_fill, static_cast<size_t>(size));
    }
    cell->data = cell->bytes.get();
    cell->size = size;
    host->state->live_handle_bytes += size;
    PF_Handle handle = &cell->data;
    host->state->handles.emplace(handle, std::move(cell));
    end_call(*host, Call::NEW_HANDLE, arg, no_text, PF_Err_NONE);
    return handle;
}

void* host_lock_handle(PF_Handle handle) {
    Host* host = current_host();
    if (host == nullptr) {
        return nullptr;
    }
    const CallFailure outcome = begin_call(*host, Call::LOCK_HANDLE);
    bool misuse = false;
    const auto it = host->state->handles.find(handle);
    void* data = nullptr;
    PF_Err result = PF_Err_NONE;
    if (outcome.fail) {
        result = outcome.code;
    } else if (it == host->state->handles.end()) {
        misuse = true;
        result = PF_Err_BAD_CALLBACK_PARAM;
    } else {
        ++it->second->locks;
        data = it->second->data;
    }
    end_call(*host, Call::LOCK_HANDLE, handle_size(*host, handle), no_text, result, misuse);
    return data;
}

void host_unlock_handle(PF_Handle handle) {
    Host* host = current_host();
    if (host == nullptr) {
        return;
    }
    const CallFailure outcome = begin_call(*host, Call::UNLOCK_HANDLE);
    bool misuse = false;
    const auto it = host->state->handles.find(handle);
    PF_Err result = PF_Err_NONE;
    if (outcome.fail) {
        result = outcome.code;
    } else if (it == host->state->handles.end() || it->second->locks == 0) {
        misuse = true;
        result = PF_Err_BAD_CALLBACK_PARAM;
    } else {
        --it->second->locks;
    }
    end_call(*host, Call::UNLOCK_HANDLE, handle_size(*host, handle), no_text, result, misuse);
}

void host_dispose_handle(PF_Handle handle) {
    Host* host = current_host();
    if (host == nullptr) {
        return;
    }
    const CallFailure outcome = begin_call(*host, Call::DISPOSE_HANDLE);
    bool misuse = false;
    const int64_t size = handle_size(*host, handle);
    PF_Err result = PF_Err_NONE;
    if (outcome.fail) {
        result = outcome.code;
    } else if (size < 0) {
        misuse = true;
        result = PF_Err_BAD_CALLBACK_PARAM;
    } else {
        // A handle disposed while locked keeps counting as locked: the lock
        // was never given back.
        const auto it = host->state->handles.find(handle);
        host->state->lost_locks += it->second->locks;
        host->state->live_handle_bytes -= it->second->size;
        host->state->handles.erase(it);
    }
    end_call(*host, Call::DISPOSE_HANDLE, size, no_text, result, misuse);
}

}  // namespace

const PF_HandleSuite2 kHandleSuite{host_new_handle, host_lock_handle, host_unlock_handle,
                                   host_dispose_handle};

}  // namespace hostcore::detail
