// The handle suite: real memory behind every handle, with counts of the
// handles that are alive and locked.
#include <algorithm>
#include <cstring>
#include <new>

#include "minihost/host_state.h"

namespace minihost::detail {

namespace {

// More than any host could supply; also keeps a sanitizer's allocator from
// aborting on an absurd request instead of failing it.
constexpr uint64_t kLargestHandle = uint64_t{1} << 40;

int64_t handle_size(const Host& host, PF_Handle handle) {
    const auto it = host.holdings->handles.find(handle);
    return it != host.holdings->handles.end() ? static_cast<int64_t>(it->second->size) : -1;
}

PF_Handle host_new_handle(uint64_t size) {
    HostLock lock(host_mutex());
    Host* host = current_host();
    if (host == nullptr) {
        return nullptr;
    }
    const Outcome outcome = begin_call(*host, Call::NEW_HANDLE);
    const int64_t arg = static_cast<int64_t>(std::min<uint64_t>(size, INT64_MAX));
    if (outcome.fail) {
        record(*host, Call::NEW_HANDLE, arg, "", outcome.code);
        return nullptr;
    }
    std::unique_ptr<HandleCell> cell;
    if (size <= host->max_handle_bytes && size <= kLargestHandle) {
        cell.reset(new (std::nothrow) HandleCell);
        if (cell != nullptr) {
            // Size 0 still gets a valid, lockable handle.
            cell->bytes.reset(allocate_bytes(static_cast<size_t>(size)));
        }
    }
    if (cell == nullptr || cell->bytes == nullptr) {
        record(*host, Call::NEW_HANDLE, arg, "", PF_Err_OUT_OF_MEMORY);
        return nullptr;
    }
    if (host->new_handle_fill >= 0) {
        std::memset(cell->bytes.get(), host->new_handle_fill, static_cast<size_t>(size));
    }
    cell->data = cell->bytes.get();
    cell->size = size;
    PF_Handle handle = &cell->data;
    host->holdings->handles.emplace(handle, std::move(cell));
    ++host->live.live_handles;
    record(*host, Call::NEW_HANDLE, arg, "", PF_Err_NONE);
    return handle;
}

void* host_lock_handle(PF_Handle handle) {
    HostLock lock(host_mutex());
    Host* host = current_host();
    if (host == nullptr) {
        return nullptr;
    }
    const Outcome outcome = begin_call(*host, Call::LOCK_HANDLE);
    const auto it = host->holdings->handles.find(handle);
    void* data = nullptr;
    PF_Err result = PF_Err_NONE;
    if (outcome.fail) {
        result = outcome.code;
    } else if (it == host->holdings->handles.end()) {
        ++host->live.bad_calls;
        result = PF_Err_BAD_CALLBACK_PARAM;
    } else {
        ++it->second->locks;
        ++host->live.locked_handles;
        data = it->second->data;
    }
    record(*host, Call::LOCK_HANDLE, handle_size(*host, handle), "", result);
    return data;
}

void host_unlock_handle(PF_Handle handle) {
    HostLock lock(host_mutex());
    Host* host = current_host();
    if (host == nullptr) {
        return;
    }
    const Outcome outcome = begin_call(*host, Call::UNLOCK_HANDLE);
    const auto it = host->holdings->handles.find(handle);
    PF_Err result = PF_Err_NONE;
    if (outcome.fail) {
        result = outcome.code;
    } else if (it == host->holdings->handles.end() || it->second->locks == 0) {
        ++host->live.bad_calls;
        result = PF_Err_BAD_CALLBACK_PARAM;
    } else {
        --it->second->locks;
        --host->live.locked_handles;
    }
    record(*host, Call::UNLOCK_HANDLE, handle_size(*host, handle), "", result);
}

void host_dispose_handle(PF_Handle handle) {
    HostLock lock(host_mutex());
    Host* host = current_host();
    if (host == nullptr) {
        return;
    }
    const Outcome outcome = begin_call(*host, Call::DISPOSE_HANDLE);
    const int64_t size = handle_size(*host, handle);
    PF_Err result = PF_Err_NONE;
    if (outcome.fail) {
        result = outcome.code;
    } else if (size < 0) {
        ++host->live.bad_calls;
        result = PF_Err_BAD_CALLBACK_PARAM;
    } else {
        // A handle disposed while locked keeps counting as locked: the lock
        // was never given back.
        host->holdings->handles.erase(handle);
        --host->live.live_handles;
    }
    record(*host, Call::DISPOSE_HANDLE, size, "", result);
}

}  // namespace

const PF_HandleSuite2 kHandleSuite{host_new_handle, host_lock_handle, host_unlock_handle,
                                   host_dispose_handle};

}  // namespace minihost::detail
