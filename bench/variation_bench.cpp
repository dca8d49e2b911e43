// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// Speed of the variation maps at 4K (3840 × 2160): object sizing of three
// kinds of matte and the noise field build at the finest cell.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "testhost/test_host.h"
#include "variation/noise_field.h"
#include "variation/object_sizer.h"

namespace {

constexpr int32_t kWidth = 3840;
constexpr int32_t kHeight = 2160;

std::vector<uint8_t> random_matte() {
    std::vector<uint8_t> mask(static_cast<size_t>(kWidth) * kHeight);
    std::mt19937 rng(7);
    for (uint8_t& m : mask) {
        m = static_cast<uint8_t>(rng() & 1u);  // 50 % coverage
    }
    return mask;
}

// Opaque columns at every even x joined alternately at the bottom and top
// row: one object of about height × width / 2 runs.
std::vector<uint8_t> serpentine_matte() {
    std::vector<uint8_t> mask(static_cast<size_t>(kWidth) * kHeight);
    for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
            const bool joint = (x / 2) % 2 == 0 ? y == kHeight - 1 : y == 0;
            mask[static_cast<size_t>(y) * kWidth + x] = (x % 2 == 0 || joint) ? 1 : 0;
        }
    }
    return mask;
}

// 2 × 2 dots every 4 pixels: about half a million objects.
std::vector<uint8_t> dots_matte() {
    std::vector<uint8_t> mask(static_cast<size_t>(kWidth) * kHeight);
    for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
            mask[static_cast<size_t>(y) * kWidth + x] = (x % 4 < 2 && y % 4 < 2) ? 1 : 0;
        }
    }
    return mask;
}

void run_measure(benchmark::State& state, const std::vector<uint8_t>& mask) {
    testhost::TestHost host;
    host.record_calls = false;
    std::vector<float> size_map(mask.size());
    ObjectSizer sizer;
    sizer.in_data = &host.in_data;
    for (auto _ : state) {
        benchmark::DoNotOptimize(measure(sizer, mask.data(), size_map.data(), kWidth, kHeight));
        benchmark::ClobberMemory();
    }
    state.counters["max_size"] = sizer.max_size;
}

void BM_MeasureRandom4K(benchmark::State& state) { run_measure(state, random_matte()); }
void BM_MeasureSerpentine4K(benchmark::State& state) { run_measure(state, serpentine_matte()); }
void BM_MeasureDots4K(benchmark::State& state) { run_measure(state, dots_matte()); }

void BM_NoiseFieldBuildCell1_4K(benchmark::State& state) {
    testhost::TestHost host;
    host.record_calls = false;
    NoiseField field;
    for (auto _ : state) {
        benchmark::DoNotOptimize(build(field, &host.in_data, kWidth, kHeight, 1.0f, 0.0f, 1));
        release(field);
    }
}

}  // namespace

BENCHMARK(BM_MeasureRandom4K)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeasureSerpentine4K)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeasureDots4K)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NoiseFieldBuildCell1_4K)->Unit(benchmark::kMillisecond);
