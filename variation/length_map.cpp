#include "variation/length_map.h"

#include <cstddef>
#include <cstdint>

#include "host/param_indices.h"

namespace {

// A layer pixel's channels on the unit scale (full = 1), by depth.
struct UnitPixel {
    float a, r, g, b;
};

UnitPixel to_unit(const PF_Pixel8& p) {
    constexpr float s = 0.003921569f;
    return {p.alpha * s, p.red * s, p.green * s, p.blue * s};
}
UnitPixel to_unit(const PF_Pixel16& p) {
    constexpr float s = 1.0f / 32768.0f;
    return {p.alpha * s, p.red * s, p.green * s, p.blue * s};
}
UnitPixel to_unit(const PF_PixelFloat& p) { return {p.alpha, p.red, p.green, p.blue}; }

// Luminance of the premultiplied layer pixel under input pixel (x, y), or 0
// outside the layer's world. Coordinates go through the layer space of both
// worlds, in 64 bits so that no origin can overflow them.
template <typename Pixel>
float layer_noise(const PF_EffectWorld& input, const PF_EffectWorld& layer, int32_t x, int32_t y) {
    const int64_t ly = static_cast<int64_t>(input.origin_y) + y - layer.origin_y;
    const int64_t lx = static_cast<int64_t>(input.origin_x) + x - layer.origin_x;
    if (ly < 0 || ly >= layer.height || lx < 0 || lx >= layer.width) {
        return 0.0f;
    }
    const auto* row = static_cast<const uint8_t*>(layer.data) + ly * layer.rowbytes;
    const UnitPixel p = to_unit(reinterpret_cast<const Pixel*>(row)[lx]);
    return layer_luminance(p.r * p.a, p.g * p.a, p.b * p.a);
}

// Fills the plane row by row in parallel; noise_at(x, y) gives the noise of a
// pixel and is only read.
template <typename NoiseAt>
void fill_length_map(const RenderContext& ctx, NoiseAt noise_at) {
    const int32_t width = ctx.input->width;
    const int32_t height = ctx.input->height;
    const float scale = ctx.size_map_max > 0.0f ? 1.0f / ctx.size_map_max : 1.0f;
    const float size_variation = ctx.size_variation;
    const float noise_variation = ctx.noise_variation;
    const float* size_map = ctx.size_map;
    float* length_map = ctx.length_map;
#pragma omp parallel for schedule(static)
    for (int32_t y = 0; y < height; ++y) {
        const ptrdiff_t row = static_cast<ptrdiff_t>(y) * width;
        for (int32_t x = 0; x < width; ++x) {
            const float noise = noise_at(x, y);
            length_map[row + x] =
                (size_map[row + x] * scale * size_variation + (1.0f - size_variation)) *
                ((1.0f - noise_variation) + noise_variation * noise);
        }
    }
}

}  // namespace

template <typename Pixel>
void build_length_map(const RenderContext& ctx) {
    if (ctx.noise_type != NOISE_LAYER) {
        const NoiseField& field = ctx.noise_field;
        // Only a field built for this input is sampled; any other would be
        // read outside its grid.
        if (field.values != nullptr && field.width == ctx.input->width &&
            field.height == ctx.input->height) {
            const bool smooth = ctx.noise_smooth;
            fill_length_map(ctx, [&field, smooth](int32_t x, int32_t y) {
                return sample(field, x, y, smooth);
            });
            return;
        }
    } else if (ctx.noise_layer != nullptr) {
        const PF_EffectWorld& input = *ctx.input;
        const PF_EffectWorld& layer = *ctx.noise_layer;
        fill_length_map(ctx, [&input, &layer](int32_t x, int32_t y) {
            return layer_noise<Pixel>(input, layer, x, y);
        });
        return;
    }
    // No usable noise source: noise 0, as for pixels outside a noise layer.
    fill_length_map(ctx, [](int32_t, int32_t) { return 0.0f; });
}

template void build_length_map<PF_Pixel8>(const RenderContext& ctx);
template void build_length_map<PF_Pixel16>(const RenderContext& ctx);
template void build_length_map<PF_PixelFloat>(const RenderContext& ctx);
