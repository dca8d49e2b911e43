// The rotation blur: smears every opaque part of the image along the ellipse
// through it around the Center, clockwise (growing angles) by the Outer Blur
// and counter-clockwise by the Inner Blur, on a polar grid whose rows are
// rings (R rows of A angles) that wrap at their ends.
#pragma once

#include <cstdint>
#include <memory>

#include "blur/polar_frame.h"
#include "hostapi/pf_types.h"

struct RenderContext;

inline constexpr int ROTATION_SMEAR_CAPACITY = 20000;
inline constexpr int ROTATION_FADE_CAPACITY = 1000;

struct RotationBlur {
    PolarFrame frame;  // step, radius range, ellipse and center
    float step_inverse = 1.0f / 0.0034906585f;  // 1 / step_radians
    float* polar_source = nullptr;  // RGBA; after the resolve the result
    float* polar_length = nullptr;  // length factor h per position
    float* polar_alpha = nullptr;   // edge-faded opacity per position
    float* polar_size = nullptr;    // fade factor s per position
    // The tables are large (about 168 KB together), so they live on the heap,
    // allocated by init. Each has one more entry than its capacity: the 0
    // behind the entries in use (build_falloff_with_guard).
    std::unique_ptr<float[]> outer_weights;
    std::unique_ptr<float[]> inner_weights;
    int outer_count = 0;
    int inner_count = 0;
    std::unique_ptr<float[]> outer_fade_weights;
    std::unique_ptr<float[]> inner_fade_weights;
    int outer_fade_count = 0;
    int inner_fade_count = 0;
    float* polar_accum = nullptr;  // RGBA: weight × colour and the weight
    float* polar_peak = nullptr;   // largest weight that reached a position
    int thread_count = 1;
};

void init(RotationBlur& rotation);
void set_step(RotationBlur& rotation, float quality_step);

// A count in angular positions: ⌊(0.2 / step_degrees) × value⌋ in double
// precision from the single-precision step, 0 for negative or NaN products
// and at most `capacity`. At the default step 0.2 this is value − 1.
int rotation_count(int32_t value, float step_degrees, int capacity);

// The whole blur from ctx.source (and length_map, size_map) into every pixel
// of ctx.accum. Returns PF_Err_OUT_OF_MEMORY, with nothing left allocated,
// when the host gives no memory for a polar plane or the grid cannot be
// addressed; a refused handle suite throws (planes released on the way out).
PF_Err run(RotationBlur& rotation, const RenderContext& ctx);
