// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "blur/grid_samplers_wide.h"

#include <cmath>

#include "blur/grid_samplers.h"
#include "blur/lanes_avx2.h"

#if defined(QEL_LANES_AVX2)

namespace {

using namespace lanes_avx2;

// The four taps of every lane, in resolve_taps' order.
struct LaneTaps {
    const float* t00[8];
    const float* t10[8];
    const float* t01[8];
    const float* t11[8];
};

// The taps of the eight points as the one-point sampler `taps_of` finds them.
template <typename TapsOf>
LaneTaps lane_taps(const float* x, const float* y, TapsOf&& taps_of) {
    LaneTaps taps;
    for (int lane = 0; lane < 8; ++lane) {
        const GridTaps t = taps_of(std::floor(x[lane]), std::floor(y[lane]));
        taps.t00[lane] = t.t00;
        taps.t10[lane] = t.t10;
        taps.t01[lane] = t.t01;
        taps.t11[lane] = t.t11;
    }
    return taps;
}

// resolve_taps of eight lanes at fractions (fx, fy).
__attribute__((target("avx2"))) void resolve_8(const LaneTaps& taps, const float* x, const float* y, float* out) {
    const __m256 vx = _mm256_loadu_ps(x);
    const __m256 vy = _mm256_loadu_ps(y);
    const __m256 fx = _mm256_sub_ps(vx, _mm256_round_ps(vx, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
    const __m256 fy = _mm256_sub_ps(vy, _mm256_round_ps(vy, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 gx = _mm256_sub_ps(one, fx);
    const __m256 gy = _mm256_sub_ps(one, fy);
    RgbaLanes s;
    s.add(load_pixels(taps.t00), _mm256_mul_ps(gx, gy));
    s.add(load_pixels(taps.t10), _mm256_mul_ps(fx, gy));
    s.add(load_pixels(taps.t01), _mm256_mul_ps(gx, fy));
    s.add(load_pixels(taps.t11), _mm256_mul_ps(fx, fy));
    const __m256 keep = s.weighted();
    store_pixels(out, {_mm256_and_ps(keep, _mm256_div_ps(s.sr, s.sa)), _mm256_and_ps(keep, _mm256_div_ps(s.sg, s.sa)),
                       _mm256_and_ps(keep, _mm256_div_ps(s.sb, s.sa)), _mm256_and_ps(keep, s.sa)});
}

}  // namespace

void sample_ray_grid_8(const float* grid, int angle_count, std::ptrdiff_t stride, const float* x, const float* y,
                       float* out) {
    resolve_8(lane_taps(x, y, [&](float floor_x, float floor_y) {
                  return ray_grid_taps(grid, angle_count, stride, floor_x, floor_y);
              }),
              x, y, out);
}

void sample_ring_grid_8(const float* grid, int angle_count, std::ptrdiff_t stride, const float* x, const float* y,
                        float* out) {
    resolve_8(lane_taps(x, y, [&](float floor_x, float floor_y) {
                  return ring_grid_taps(grid, angle_count, stride, floor_x, floor_y);
              }),
              x, y, out);
}

#else

void sample_ray_grid_8(const float*, int, std::ptrdiff_t, const float*, const float*, float*) {}
void sample_ring_grid_8(const float*, int, std::ptrdiff_t, const float*, const float*, float*) {}

#endif
