// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "hostcore/large_pages.h"

#include <cstdlib>
#include <mutex>
#include <new>

#if defined(__linux__)
#include <malloc.h>
#include <sys/mman.h>
#endif

namespace hostcore {

namespace {

constexpr size_t kLargePage = size_t{2} << 20;

#if defined(__linux__)
// Released large blocks kept for reuse, as a host's memory pool keeps them:
// the next frame's planes (or the next buffer of the same size) take pages
// that are already backed instead of fresh ones. A request no kept block
// serves gives every kept block back first, so that what is kept never adds
// to what is in use: memory stays near the largest frame's however the
// sizes change from frame to frame. Fixed slots: this code also serves
// operator new and must not allocate.
struct CachedBlock {
    uint8_t* bytes = nullptr;
    size_t size = 0;
};
constexpr int kSlots = 64;
CachedBlock g_cache[kSlots];
std::mutex g_cache_mutex;

// Every kept block back to the system; the caller holds the lock.
void free_cached() {
    for (CachedBlock& c : g_cache) {
        std::free(c.bytes);
        c = CachedBlock{};
    }
}

// The best-fitting kept block of `size` to twice that, or null after giving
// every kept block back.
uint8_t* take_cached(size_t size) {
    std::lock_guard<std::mutex> lock(g_cache_mutex);
    int best = -1;
    for (int i = 0; i < kSlots; ++i) {
        const CachedBlock& c = g_cache[i];
        if (c.bytes != nullptr && c.size >= size && c.size / 2 <= size &&
            (best < 0 || c.size < g_cache[best].size)) {
            best = i;
        }
    }
    if (best < 0) {
        free_cached();
        return nullptr;
    }
    uint8_t* bytes = g_cache[best].bytes;
    g_cache[best] = CachedBlock{};
    return bytes;
}

// False when every slot is taken.
bool keep_cached(uint8_t* bytes, size_t size) {
    std::lock_guard<std::mutex> lock(g_cache_mutex);
    for (CachedBlock& c : g_cache) {
        if (c.bytes == nullptr) {
            c = CachedBlock{bytes, size};
            return true;
        }
    }
    return false;
}
#endif

}  // namespace

uint8_t* allocate_bytes(size_t size) {
#if defined(__linux__)
    if (size >= kLargePage) {
        if (uint8_t* cached = take_cached(size)) {
            return cached;
        }
        const size_t rounded = (size + kLargePage - 1) / kLargePage * kLargePage;
        void* p = std::aligned_alloc(kLargePage, rounded);
        if (p != nullptr) {
            madvise(p, rounded, MADV_HUGEPAGE);  // advice only: failure leaves small pages
        }
        return static_cast<uint8_t*>(p);
    }
#endif
    return static_cast<uint8_t*>(std::malloc(size == 0 ? 1 : size));
}

void map_large_blocks_apart() {
#if defined(__linux__)
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(kLargePage));
#endif
}

void release_kept_blocks() {
#if defined(__linux__)
    std::lock_guard<std::mutex> lock(g_cache_mutex);
    free_cached();
#endif
}

size_t kept_block_bytes() {
    size_t total = 0;
#if defined(__linux__)
    std::lock_guard<std::mutex> lock(g_cache_mutex);
    for (const CachedBlock& c : g_cache) {
        total += c.size;
    }
#endif
    return total;
}

void release_bytes(uint8_t* bytes) {
    if (bytes == nullptr) {
        return;
    }
#if defined(__linux__)
    const size_t size = malloc_usable_size(bytes);
    if (size >= kLargePage && keep_cached(bytes, size)) {
        return;
    }
#endif
    std::free(bytes);
}

}  // namespace hostcore
