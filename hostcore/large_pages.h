// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// Memory for handles and worlds: large blocks on large pages where the
// system offers them, as a real host's memory pool is. Fresh small pages cost
// a fault each on first touch, which for the planes of a full-HD render takes
// longer than the render itself on some virtual machines.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hostcore {

// Null when the memory cannot be had. Release with release_bytes.
uint8_t* allocate_bytes(size_t size);
void release_bytes(uint8_t* bytes);

// Has the C library map every block of a large page or more on its own and
// unmap it when freed. By default it raises that threshold as such blocks
// are freed, after which freed blocks stay in its heap: a program whose
// buffer sizes change from frame to frame then grows with every frame. For
// the programs that host the effect; call before the first large block.
void map_large_blocks_apart();

// Gives every kept block back to the system. For hosts that render now and
// then (an image editor applying a filter), so that the memory of the last
// render is not held until the next one; blocks in use are not touched.
void release_kept_blocks();
// The bytes of the blocks kept for reuse.
size_t kept_block_bytes();

struct ReleaseBytes {
    void operator()(uint8_t* bytes) const { release_bytes(bytes); }
};

}  // namespace hostcore
