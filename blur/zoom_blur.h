// The zoom blur: smears every opaque part of the image along the ray from
// the Center, outwards by the Outer Blur and inwards by the Inner Blur, on a
// polar grid whose rows are rays (A rows of R radii).
#pragma once

#include <cstdint>

#include "blur/polar_frame.h"
#include "hostapi/pf_types.h"

struct RenderContext;

inline constexpr int ZOOM_SMEAR_CAPACITY = 2000;
inline constexpr int ZOOM_FADE_CAPACITY = 100;

struct ZoomBlur {
    PolarFrame frame;  // step, radius range, ellipse and center
    float* polar_source = nullptr;  // RGBA; after the resolve the result
    float* polar_length = nullptr;  // length factor h per position
    float* polar_size = nullptr;    // fade factor s per position
    float* polar_alpha = nullptr;   // edge-faded opacity per position
    // Each table has one more entry than its capacity: the 0 behind the
    // entries in use (build_falloff_with_guard).
    float outer_weights[ZOOM_SMEAR_CAPACITY + 1] = {};
    float inner_weights[ZOOM_SMEAR_CAPACITY + 1] = {};
    int outer_count = 0;
    int inner_count = 0;
    float outer_fade_weights[ZOOM_FADE_CAPACITY + 1] = {};
    float inner_fade_weights[ZOOM_FADE_CAPACITY + 1] = {};
    int outer_fade_count = 0;
    int inner_fade_count = 0;
    float* polar_accum = nullptr;  // RGBA: weight × colour and the weight
    float* polar_peak = nullptr;   // largest weight that reached a position
    int thread_count = 1;
};

void init(ZoomBlur& zoom);
void set_step(ZoomBlur& zoom, float quality_step);

// A count in radial positions: ⌊value × downsample⌋ in single precision,
// 0 for negative or NaN products and at most `capacity`.
int zoom_count(int32_t value, float downsample, int capacity);

// The whole blur from ctx.source (and length_map, size_map) into every pixel
// of ctx.accum. Returns PF_Err_OUT_OF_MEMORY, with nothing left allocated,
// when the host gives no memory for a polar plane or the grid cannot be
// addressed; a refused handle suite throws (planes released on the way out).
PF_Err run(ZoomBlur& zoom, const RenderContext& ctx);
