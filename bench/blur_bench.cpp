// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// Zoom and rotation blur on a full-HD frame: opaque shapes on transparency,
// Center in the middle, Quality 5, Outer and Inner Strength 100, with and
// without Edge Fade 20. Reports the time per frame and the bytes of polar
// planes that one run takes from the host, and the milliseconds of each pass.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <vector>

#include "blur/falloff.h"
#include "blur/ring_smear_by_targets.h"
#include "blur/row_kernels.h"
#include "blur/run_blur.h"
#include "hostapi/param_indices.h"
#include "hostapi/stage_times.h"
#include "testhost/test_host.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

struct Frame {
    std::vector<float> source = std::vector<float>(static_cast<size_t>(kWidth) * kHeight * 4, 0.0f);
    std::vector<float> accum = std::vector<float>(source.size(), 0.0f);
    std::vector<float> length_map = std::vector<float>(static_cast<size_t>(kWidth) * kHeight, 1.0f);
    std::vector<float> size_map = std::vector<float>(static_cast<size_t>(kWidth) * kHeight, 1.0f);

    Frame() {
        // Discs and bars of several colours, fully opaque, on transparency.
        struct Disc {
            float x, y, r, red, green, blue;
        };
        const Disc discs[] = {{400, 300, 160, 0.9f, 0.2f, 0.1f},
                              {1500, 750, 220, 0.1f, 0.5f, 0.9f},
                              {960, 540, 90, 1.0f, 1.0f, 0.8f},
                              {700, 850, 120, 0.2f, 0.9f, 0.3f}};
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                float* p = &source[(static_cast<size_t>(y) * kWidth + x) * 4];
                for (const Disc& d : discs) {
                    const float dx = static_cast<float>(x) - d.x;
                    const float dy = static_cast<float>(y) - d.y;
                    if (dx * dx + dy * dy < d.r * d.r) {
                        p[0] = d.red, p[1] = d.green, p[2] = d.blue, p[3] = 1.0f;
                    }
                }
                if ((x > 1200 && x < 1700 && y > 120 && y < 200) || (x > 150 && x < 230 && y > 500 && y < 1000)) {
                    p[0] = 0.6f, p[1] = 0.6f, p[2] = 0.6f, p[3] = 1.0f;
                }
            }
        }
    }

    void fill_context(BlurInput& ctx, testhost::TestHost& host, int blur_type, int edge_fade) {
        ctx.in_data = &host.in_data;
        ctx.width = kWidth;
        ctx.height = kHeight;
        ctx.blur_type = blur_type;
        ctx.center_x = 0.5f * kWidth;
        ctx.center_y = 0.5f * kHeight;
        ctx.downsample = 1.0f;
        ctx.size_map_max = 1.0f;
        ctx.outer_strength = 100;
        ctx.inner_strength = 100;
        ctx.outer_edge_fade = edge_fade;
        ctx.inner_edge_fade = edge_fade;
        ctx.ellipse_ratio = 1.0f;
        ctx.quality_step = 1.0f / 5.0f;
        ctx.source = source.data();
        ctx.accum = accum.data();
        ctx.length_map = length_map.data();
        ctx.size_map = size_map.data();
    }
};

Frame& frame() {
    static Frame f;
    return f;
}

void BM_Blur(benchmark::State& state) {
    const int blur_type = static_cast<int>(state.range(0));
    const int edge_fade = static_cast<int>(state.range(1));
    testhost::TestHost host;
    host.new_handle_fill = -1;  // time the blur, not the test host's memory fill
    BlurInput ctx;
    frame().fill_context(ctx, host, blur_type, edge_fade);

    // One run outside the timing to read the polar planes' sizes.
    if (run_blur(ctx) != PF_Err_NONE) {
        state.SkipWithError("blur run failed");
        return;
    }
    int64_t polar_bytes = 0;
    for (const hostcore::CallRecord& c : host.calls) {
        if (c.call == hostcore::Call::NEW_HANDLE) polar_bytes += c.arg;
    }
    host.record_calls = false;

    StageTime before[STAGE_COUNT];
    for (int i = 0; i < STAGE_COUNT; ++i) before[i] = stage_time(static_cast<Stage>(i));
    for (auto _ : state) {
        benchmark::DoNotOptimize(run_blur(ctx));
        benchmark::ClobberMemory();
    }
    // Milliseconds per run of the plane allocation and of each pass.
    for (Stage s : {Stage::POLAR_PLANES, Stage::RESAMPLE_TO_POLAR, Stage::FADE_EDGES, Stage::SMEAR,
                    Stage::RESOLVE, Stage::RESAMPLE_TO_IMAGE}) {
        const StageTime t = stage_time(s);
        const double seconds = t.seconds - before[static_cast<int>(s)].seconds;
        state.counters[stage_name(s)] = 1000.0 * seconds / static_cast<double>(state.iterations());
    }
    state.counters["polar_bytes"] = static_cast<double>(polar_bytes);
    state.counters["threads"] = std::min(omp_get_max_threads(), 32);
    state.SetLabel(blur_type == BLUR_ZOOM ? "zoom" : "rotation");
}

BENCHMARK(BM_Blur)
    ->ArgNames({"type", "edge_fade"})
    ->Args({BLUR_ZOOM, 0})
    ->Args({BLUR_ZOOM, 20})
    ->Args({BLUR_ROTATION, 0})
    ->Args({BLUR_ROTATION, 20})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace

namespace {

// One opaque ring of `length` positions (colour 0.5, length factor 1)
// smearing `count` steps each way, by either smear of a ring with the
// kernels of `kernel`'s width.
struct OpaqueRing {
    int length;
    int count;
    SmearKernel kernel;
    std::vector<float> table;
    RowFalloffs smear;
    StridedFalloffs strided;
    std::vector<float> source, alpha, length_factor, accum, peak;
    std::vector<uint8_t> emit;
    std::vector<RingOrigin> origins;

    OpaqueRing(int ring_length, int steps, SmearKernel widest)
        : length(ring_length), count(steps), kernel(widest), table(steps + 1), source(4 * ring_length, 0.5f),
          alpha(ring_length, 1.0f), length_factor(ring_length, 1.0f), accum(4 * ring_length),
          peak(ring_length), emit(ring_length, 1), origins(ring_length) {
        build_falloff_with_guard(table.data(), count);
        smear = {table.data(), count, table.data(), count};
        build_strided_falloffs(smear, kernel, strided);
    }

    void run(bool by_targets) {
        std::fill(accum.begin(), accum.end(), 0.0f);
        std::fill(peak.begin(), peak.end(), 0.0f);
        if (by_targets) {
            smear_ring_by_targets(source.data(), emit.data(), alpha.data(), length_factor.data(), length, smear,
                                  kernel, strided, origins.data(), nullptr, accum.data(), peak.data());
        } else {
            smear_ring(source.data(), emit.data(), alpha.data(), length_factor.data(), length, smear, kernel,
                       accum.data(), peak.data());
        }
        benchmark::DoNotOptimize(accum.data());
    }

    benchmark::Counter contributions_per_second(const benchmark::State& state) const {
        return benchmark::Counter(static_cast<double>(state.iterations()) * length * 2.0 * (count - 1),
                                  benchmark::Counter::kIsRate);
    }
};

// The smear's inner loop at the rotation's worst case: one ring of 18 000
// opaque positions (Quality 50) smearing 20 000 steps each way (Strength
// 2000), origin by origin per kernel (0 portable, 1 AVX2, 2 AVX-512 where the
// processor has them). Reports contributions per second; a full-HD frame has
// about 14 million emitting positions of 40 000 contributions each.
void BM_RingSmearWorstCase(benchmark::State& state) {
    const auto kernel = static_cast<SmearKernel>(state.range(0));
    if (blur_kernels(kernel).smear != kernel) {
        state.SkipWithError("kernel not available on this processor");
        return;
    }
    OpaqueRing ring(18000, 20000, kernel);
    for (auto _ : state) {
        ring.run(false);
    }
    state.counters["contributions/s"] = ring.contributions_per_second(state);
}

// The same ring held span by span, 16 targets at a time (1, AVX2) or 64
// (2, AVX-512), where the processor has them; with length factors of 1, or
// spread between 1/2 and 1 as Noise Variation 50 % spreads them (the
// contributions counted as if all were 1).
void BM_RingSmearWorstCaseByTargets(benchmark::State& state) {
    const auto kernel = static_cast<SmearKernel>(state.range(0));
    const BlurKernels kernels = blur_kernels(kernel);
    if (kernels.smear != kernel || !kernels.ring_smear_by_targets) {
        state.SkipWithError("kernel not available on this processor");
        return;
    }
    OpaqueRing ring(18000, 20000, kernel);
    if (state.range(1) != 0) {
        for (int k = 0; k < ring.length; ++k) {
            ring.length_factor[k] = 0.5f + 0.5f * static_cast<float>(k % 101) / 101.0f;
        }
    }
    for (auto _ : state) {
        ring.run(true);
    }
    state.counters["contributions/s"] = ring.contributions_per_second(state);
}

BENCHMARK(BM_RingSmearWorstCaseByTargets)
    ->ArgNames({"kernel", "varied"})
    ->ArgsProduct({{1, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Where holding the targets starts to pay, per kernel width (1 AVX2, 2
// AVX-512): a ring of 1800 (Quality 5) or 18000 positions (Quality 50)
// whose two reaches together cover the given percentage of it, smeared
// origin by origin (0) or by targets (1).
void BM_RingSmearReach(benchmark::State& state) {
    const auto kernel = static_cast<SmearKernel>(state.range(0));
    const bool by_targets = state.range(3) != 0;
    const BlurKernels kernels = blur_kernels(kernel);
    if (kernels.smear != kernel || (by_targets && !kernels.ring_smear_by_targets)) {
        state.SkipWithError("kernel not available on this processor");
        return;
    }
    const int length = static_cast<int>(state.range(1));
    OpaqueRing ring(length, length * static_cast<int>(state.range(2)) / 200, kernel);
    for (auto _ : state) {
        ring.run(by_targets);
    }
    state.counters["contributions/s"] = ring.contributions_per_second(state);
}

BENCHMARK(BM_RingSmearReach)
    ->ArgNames({"kernel", "length", "percent", "by_targets"})
    ->ArgsProduct({{1, 2}, {1800, 18000}, {25, 50, 60, 75, 85, 100, 200}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK(BM_RingSmearWorstCase)->ArgName("kernel")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
