// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// Sessions for renders on several threads at once: a render takes a session
// of its own for its duration and gives it back, set up and with its worlds,
// for the next render to use.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "embed/effect_session.h"

struct SessionPool {
    // Sessions of `entry` whose renders may take at most `memory_cap` bytes of
    // the host's memory each.
    SessionPool(PF_EntryPointFunc entry, uint64_t memory_cap);
    SessionPool(const SessionPool&) = delete;
    SessionPool& operator=(const SessionPool&) = delete;

    // A session held by one render; it goes back to the pool when the lease ends.
    struct Lease {
        Lease(SessionPool& pool, std::unique_ptr<EffectSession> session)
            : pool_(&pool), session_(std::move(session)) {}
        Lease(Lease&&) noexcept = default;
        Lease& operator=(Lease&&) = delete;
        ~Lease() {
            if (pool_ != nullptr && session_) {
                pool_->give_back(std::move(session_));
            }
        }
        EffectSession& operator*() const { return *session_; }
        EffectSession* operator->() const { return session_.get(); }

    private:
        SessionPool* pool_;
        std::unique_ptr<EffectSession> session_;
    };

    // An idle session, or a new one when every session is busy. Throws
    // std::bad_alloc when none can be made.
    Lease take();

    // The sessions kept idle at most; more are let go as they come back.
    size_t max_idle = 4;

private:
    void give_back(std::unique_ptr<EffectSession> session);

    PF_EntryPointFunc entry_;
    uint64_t memory_cap_;
    std::mutex lock_;
    std::vector<std::unique_ptr<EffectSession>> idle_;
};
