#include "variation/opacity_mask.h"

#include <cstddef>

void build_opacity_mask(const RenderContext& ctx, uint8_t* mask) {
    const int32_t width = ctx.input->width;
    const int32_t height = ctx.input->height;
    const float* source = ctx.source;
#pragma omp parallel for schedule(static)
    for (int32_t y = 0; y < height; ++y) {
        const size_t row = static_cast<size_t>(y) * static_cast<size_t>(width);
        const float* pixel = source + row * 4;
        uint8_t* out = mask + row;
        for (int32_t x = 0; x < width; ++x) {
            out[x] = (pixel[static_cast<size_t>(x) * 4 + 3] <= 0.0f) ? 0 : 1;
        }
    }
}
