// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include <cstring>
#include <stdexcept>

#include "hostcore/world.h"

namespace hostcore {

namespace {
constexpr int kGuardBytes = 64;  // sentinel bytes after the last row

int bytes_per_pixel(int depth) {
    switch (depth) {
        case 8: return static_cast<int>(sizeof(PF_Pixel8));
        case 16: return static_cast<int>(sizeof(PF_Pixel16));
        case 32: return static_cast<int>(sizeof(PF_PixelFloat));
        default: throw std::invalid_argument("world depth must be 8, 16 or 32");
    }
}
}  // namespace

int World::pixel_bytes() const { return bytes_per_pixel(depth); }

World make_world(int depth, int width, int height, int row_padding, int origin_x, int origin_y) {
    World w;
    w.depth = depth;
    const int64_t rowbytes = static_cast<int64_t>(width) * bytes_per_pixel(depth) + row_padding;
    const int64_t size = rowbytes * height + kGuardBytes;
    w.storage.assign(static_cast<size_t>(size), kPaddingSentinel);
    // Pixels start cleared; only padding and the guard keep the sentinel.
    for (int64_t y = 0; y < height; ++y) {
        std::memset(w.storage.data() + y * rowbytes, 0,
                    static_cast<size_t>(width) * static_cast<size_t>(bytes_per_pixel(depth)));
    }
    w.world.world_flags = PF_WorldFlag_WRITEABLE | (depth == 16 ? PF_WorldFlag_DEEP : 0);
    w.world.data = w.storage.data();
    w.world.rowbytes = static_cast<A_long>(rowbytes);
    w.world.width = width;
    w.world.height = height;
    w.world.extent_hint = PF_Rect{0, 0, width, height};
    w.world.origin_x = origin_x;
    w.world.origin_y = origin_y;
    w.world.reserved_long = depth;
    return w;
}

int world_depth(const PF_EffectWorld& world) {
    if (world.reserved_long == 8 || world.reserved_long == 16 || world.reserved_long == 32) {
        return world.reserved_long;
    }
    return (world.world_flags & PF_WorldFlag_DEEP) != 0 ? 16 : 8;
}

bool World::padding_intact() const {
    const int64_t row_pixels = static_cast<int64_t>(world.width) * pixel_bytes();
    for (int64_t y = 0; y < world.height; ++y) {
        for (int64_t b = row_pixels; b < world.rowbytes; ++b) {
            if (storage[static_cast<size_t>(y * world.rowbytes + b)] != kPaddingSentinel) {
                return false;
            }
        }
    }
    for (size_t b = static_cast<size_t>(static_cast<int64_t>(world.rowbytes) * world.height);
         b < storage.size(); ++b) {
        if (storage[b] != kPaddingSentinel) {
            return false;
        }
    }
    return true;
}

}  // namespace hostcore
