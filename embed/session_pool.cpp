// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "embed/session_pool.h"

#include <new>

SessionPool::SessionPool(PF_EntryPointFunc entry, uint64_t memory_cap) : entry_(entry), memory_cap_(memory_cap) {}

SessionPool::Lease SessionPool::take() {
    {
        const std::lock_guard<std::mutex> hold(lock_);
        if (!idle_.empty()) {
            std::unique_ptr<EffectSession> session = std::move(idle_.back());
            idle_.pop_back();
            return Lease(*this, std::move(session));
        }
    }
    auto session = std::make_unique<EffectSession>(entry_);
    session->host.max_total_handle_bytes = memory_cap_;
    return Lease(*this, std::move(session));
}

void SessionPool::give_back(std::unique_ptr<EffectSession> session) {
    const std::lock_guard<std::mutex> hold(lock_);
    if (idle_.size() < max_idle) {
        try {
            idle_.push_back(std::move(session));
        } catch (const std::bad_alloc&) {
            // Not kept: the session ends here.
        }
    }
}
