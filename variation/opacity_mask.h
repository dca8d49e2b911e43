// Marks the opaque pixels of the unpacked source: the input to the object
// size map.
#pragma once

#include <cstdint>

#include "render/render_context.h"

// mask[y × width + x] = 1 unless the source alpha there is 0 or below (a NaN
// alpha counts as opaque), else 0; width and height are the input world's.
// Parallel over rows, each row written by one thread.
void build_opacity_mask(const RenderContext& ctx, uint8_t* mask);
