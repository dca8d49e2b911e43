// What pass 1 of both blurs stores for one polar grid position: the source
// colour and opacity with the emit flag, the length factor h and the fade
// factor s, all sampled from the image planes at the position's image point.
#pragma once

#include <cstddef>
#include <cstdint>

#include "blur/image_samplers.h"
#include "render/render_context.h"

struct ImagePlanes {
    const float* source;      // RGBA
    const float* length_map;  // one channel
    const float* size_map;    // one channel, read only with size variation on
    int width;
    int height;
    bool size_variation_on;
    float size_scale;  // 1 / size_map_max, or 1 when size_map_max is 0
    float size_variation;
};

inline ImagePlanes image_planes(const RenderContext& ctx) {
    return {ctx.source,
            ctx.length_map,
            ctx.size_map,
            ctx.input->width,
            ctx.input->height,
            ctx.size_variation_on,
            ctx.size_map_max == 0.0f ? 1.0f : 1.0f / ctx.size_map_max,
            ctx.size_variation};
}

// The fade factor s: 1 without size variation; with it, the object size at
// the point relative to the largest object, mixed in by Size Variation as the
// length map does (1 − size_variation for no object, 1 for the largest), so
// the fade length never exceeds its nominal length and changes smoothly with
// Size Variation.
template <typename Border>
inline float fade_factor(const ImagePlanes& planes, float x, float y) {
    if (!planes.size_variation_on) {
        return 1.0f;
    }
    const float size = Border::scalar(planes.size_map, planes.width, planes.height, x, y);
    return size * planes.size_scale * planes.size_variation + (1.0f - planes.size_variation);
}

template <typename Border>
inline void sample_grid_position(const ImagePlanes& planes, float x, float y, float* source,
                                 uint8_t* emit, float* length, float* size) {
    Rgba value;
    const bool emits = Border::rgba(planes.source, planes.width, planes.height,
                                    4 * static_cast<std::ptrdiff_t>(planes.width), x, y, value);
    source[0] = value.r;
    source[1] = value.g;
    source[2] = value.b;
    source[3] = value.a;
    *emit = emits ? 1 : 0;
    *length = Border::scalar(planes.length_map, planes.width, planes.height, x, y);
    *size = fade_factor<Border>(planes, x, y);
}
