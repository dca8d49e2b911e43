// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// qel-render's allocation functions: blocks of 2 MB and more on large pages
// (hostcore::allocate_bytes), everything else from malloc. A frame's buffers
// (file samples, float images, host worlds, the effect's planes) are tens of
// megabytes each and touched once; on small pages every 4 KB of them costs a
// page fault on first touch, which on some virtual machines takes longer than
// the render itself. Only this program replaces them; the library and the
// tests keep the standard ones.
#include <cstdlib>
#include <new>

#include "hostcore/large_pages.h"

void* operator new(std::size_t size) {
    if (void* p = hostcore::allocate_bytes(size)) {
        return p;
    }
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept {
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
