// The per-pixel blur-length factor: Size Variation (larger objects blur
// longer) times Noise Variation (a noise field or a layer's luminance).
#pragma once

#include "hostapi/pf_types.h"
#include "render/render_context.h"

// 0.299 r + 0.587 g + 0.114 b, computed in double.
float layer_luminance(float r, float g, float b);

// Writes every element of ctx.length_map (input width × height). The pixel
// type is the depth of the frame and matters only for reading a noise layer.
// With the Layer noise type and no usable layer every pixel gets noise 0.
template <typename Pixel>
void build_length_map(const RenderContext& ctx);

extern template void build_length_map<PF_Pixel8>(const RenderContext& ctx);
extern template void build_length_map<PF_Pixel16>(const RenderContext& ctx);
extern template void build_length_map<PF_PixelFloat>(const RenderContext& ctx);
