// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// A host image with its own storage. Row padding (rowbytes beyond width ×
// pixel size) and a guard area after the last row hold a sentinel byte, so
// that a host can tell when an effect wrote outside its rows.
#pragma once

#include <cstdint>
#include <vector>

#include "hostapi/pf_types.h"

namespace hostcore {

struct World {
    int depth = 8;  // 8, 16 or 32 (float)
    std::vector<uint8_t> storage;
    PF_EffectWorld world{};

    World() = default;
    // A copy owns its own pixels: `world.data` follows the storage.
    World(const World& other) : depth(other.depth), storage(other.storage), world(other.world) { rebase(other); }
    World& operator=(const World& other) {
        if (this != &other) {
            depth = other.depth;
            storage = other.storage;
            world = other.world;
            rebase(other);
        }
        return *this;
    }
    World(World&&) noexcept = default;  // the vector's buffer moves with it
    World& operator=(World&&) noexcept = default;

    template <typename Pixel>
    Pixel& at(int x, int y) {
        return *reinterpret_cast<Pixel*>(static_cast<uint8_t*>(world.data) +
                                         static_cast<int64_t>(y) * world.rowbytes +
                                         static_cast<int64_t>(x) * sizeof(Pixel));
    }
    int pixel_bytes() const;
    // Whether the padding and the guard area still hold the sentinel.
    bool padding_intact() const;

private:
    void rebase(const World& other) {
        if (other.world.data != nullptr && !other.storage.empty()) {
            world.data = storage.data() + (static_cast<const uint8_t*>(other.world.data) - other.storage.data());
        }
    }
};
inline constexpr uint8_t kPaddingSentinel = 0xA5;

// depth 8, 16 or 32; `row_padding` extra bytes per row (a multiple of the
// channel size keeps rows aligned, as a host's are); origin placed in the
// layer; the deep flag is set for 16 bits. The depth is also kept in the
// world's `reserved_long`, the host's own mark, so that PF_COPY knows it.
// Pixels start cleared.
World make_world(int depth, int width, int height, int row_padding = 0, int origin_x = 0, int origin_y = 0);
// The depth of a host world: its mark when it carries one, else 16 for a deep
// world and 8 otherwise.
int world_depth(const PF_EffectWorld& world);

}  // namespace hostcore
