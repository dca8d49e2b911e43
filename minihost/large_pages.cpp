/*
 * Hands out heap buffers, giving those of 2 MiB or more on Linux a large-page alignment so that
 * the kernel can back them with huge pages.
 */
#include "minihost/large_pages.h"

#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace minihost {

namespace {
constexpr size_t kLargePage = size_t{2} << 20;
}

uint8_t* allocate_bytes(size_t size) {
#if defined(__linux__)
    if (size >= kLargePage) {
        // Rounds up to whole large pages, so 3 MiB becomes 4 MiB.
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

void release_bytes(uint8_t* bytes) {
    std::free(bytes);
}

}  // namespace minihost
