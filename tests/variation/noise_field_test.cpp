// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "variation/noise_field.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "testhost/test_host.h"

namespace {

using hostcore::Call;
using hostcore::FailMode;

// Builds a field and gives it back when the test ends.
struct BuiltField {
    NoiseField field;
    PF_Err err = PF_Err_NONE;
    BuiltField(PF_InData* in_data, int32_t width, int32_t height, float cell, float offset,
               int32_t seed_value) {
        err = build(field, in_data, width, height, cell, offset, seed_value);
    }
    ~BuiltField() { release(field); }
    float value(int32_t row, int32_t col) const { return field.values[row * field.cols + col]; }
};

// The field recomputed from the standard library's MT19937, draw by draw in
// the documented order: 101 table entries, then per cell (rows outermost)
// the base value and the table position.
std::vector<float> reference_values(int32_t rows, int32_t cols, float offset, uint32_t seed_value) {
    std::mt19937 mt(seed_value);
    const auto unit = [&mt] { return static_cast<double>(mt()) / 4294967296.0; };
    float table[101];
    for (float& entry : table) {
        entry = static_cast<float>(unit() * 2.0 - 1.0);
    }
    std::vector<float> values;
    for (int32_t c = 0; c < rows * cols; ++c) {
        const float base = static_cast<float>(unit());
        float position = static_cast<float>(unit() * 100.0 + static_cast<double>(offset));
        while (position < 0.0f) position += 100.0f;
        while (position >= 100.0f) position -= 100.0f;
        const int k = static_cast<int>(position);
        const float t = position - static_cast<float>(k);
        const float w = t * t * (3.0f - 2.0f * t);
        float v = base + ((1.0f - w) * table[k] * 0.5f + w * table[k + 1] * 0.5f);
        v = v >= 0.0f ? (v > 1.0f ? 1.0f : v) : 0.0f;
        values.push_back(v);
    }
    return values;
}

TEST(NoiseField, SeedOneTableAndFirstCell) {
    testhost::TestHost host;
    for (const auto& [w, h, cell] : {std::tuple{1920, 1080, 10.0f}, {7, 3, 1.0f}, {64, 64, 100.0f}}) {
        BuiltField f(&host.in_data, w, h, cell, 0.0f, 1);
        ASSERT_EQ(f.err, PF_Err_NONE);
        EXPECT_EQ(f.field.table_size, 100);
        EXPECT_NEAR(f.field.table[0], -0.1659560f, 1e-6f);
        EXPECT_NEAR(f.field.table[1], 0.9943696f, 1e-6f);
        EXPECT_NEAR(f.field.table[2], 0.4406490f, 1e-6f);
        EXPECT_NEAR(f.value(0, 0), 0.2569520f, 1e-6f);
    }
}

TEST(NoiseField, ValuesFollowTheDrawOrderExactly) {
    testhost::TestHost host;
    for (const auto& [w, h, cell, offset, s] :
         {std::tuple{40, 30, 3.0f, 0.0f, 1}, {17, 5, 0.5f, 2.5f, 1000}, {9, 11, 2.5f, -7.25f, 42},
          {20, 20, 4.0f, 910.0f, 7}}) {
        BuiltField f(&host.in_data, w, h, cell, offset, s);
        ASSERT_EQ(f.err, PF_Err_NONE);
        const std::vector<float> expected =
            reference_values(f.field.rows, f.field.cols, offset, static_cast<uint32_t>(s));
        ASSERT_EQ(std::memcmp(expected.data(), f.field.values, expected.size() * sizeof(float)), 0)
            << w << "x" << h << " cell " << cell << " offset " << offset;
    }
}

TEST(NoiseField, GridSizeAndHalfResolution) {
    testhost::TestHost host;
    BuiltField full(&host.in_data, 1920, 1080, 10.0f, 1.5f, 5);
    BuiltField half(&host.in_data, 960, 540, 5.0f, 1.5f, 5);
    ASSERT_EQ(full.err, PF_Err_NONE);
    ASSERT_EQ(half.err, PF_Err_NONE);
    EXPECT_EQ(full.field.cols, 195);
    EXPECT_EQ(full.field.rows, 111);
    EXPECT_EQ(half.field.cols, 195);
    EXPECT_EQ(half.field.rows, 111);
    EXPECT_EQ(std::memcmp(full.field.values, half.field.values, 195 * 111 * sizeof(float)), 0);
    // Half-resolution pixel (x, y) samples what full-resolution pixel (2x, 2y) does.
    for (int32_t y = 0; y < 540; y += 37) {
        for (int32_t x = 0; x < 960; x += 41) {
            ASSERT_EQ(sample(half.field, x, y, false), sample(full.field, 2 * x, 2 * y, false));
        }
    }
}

TEST(NoiseField, OneMoreColumnChangesTheWholePattern) {
    testhost::TestHost host;
    BuiltField a(&host.in_data, 100, 50, 10.0f, 0.0f, 1);
    BuiltField b(&host.in_data, 110, 50, 10.0f, 0.0f, 1);
    ASSERT_EQ(a.field.cols + 1, b.field.cols);
    EXPECT_EQ(a.value(0, 0), b.value(0, 0));
    EXPECT_NE(a.value(1, 0), b.value(1, 0));  // the second row starts at another draw
}

TEST(NoiseField, NegativeOffsetWrapsLikeTheFullPeriodBelow) {
    testhost::TestHost host;
    // Offset -36 degrees and 3564 degrees, as the fetch converts them.
    BuiltField minus(&host.in_data, 300, 200, 2.0f, -36 * 0.027777778f, 3);
    BuiltField plus(&host.in_data, 300, 200, 2.0f, 3564 * 0.027777778f, 3);
    ASSERT_EQ(minus.err, PF_Err_NONE);
    ASSERT_EQ(plus.err, PF_Err_NONE);
    const int64_t cells = static_cast<int64_t>(minus.field.rows) * minus.field.cols;
    for (int64_t c = 0; c < cells; ++c) {
        ASSERT_NEAR(minus.field.values[c], plus.field.values[c], 2e-4f) << c;
    }
}

TEST(NoiseField, BlockIsConstantPerCell) {
    testhost::TestHost host;
    for (float cell : {1.0f, 4.0f, 2.5f, 7.0f}) {
        BuiltField f(&host.in_data, 45, 31, cell, 0.0f, 9);
        ASSERT_EQ(f.err, PF_Err_NONE);
        const float r = 1.0f / cell;
        for (int32_t y = 0; y < 31; ++y) {
            for (int32_t x = 0; x < 45; ++x) {
                const auto ix = static_cast<int32_t>(static_cast<float>(x) * r);
                const auto iy = static_cast<int32_t>(static_cast<float>(y) * r);
                ASSERT_EQ(sample(f.field, x, y, false), f.value(iy, ix)) << cell;
            }
        }
    }
}

TEST(NoiseField, SmoothStaysInRangeAndHitsCellCorners) {
    testhost::TestHost host;
    // The blend's weights sum to 1 up to float rounding, so next to cells of
    // exactly 1 a sum may round one step above 1.
    const float top = std::nextafter(1.0f, 2.0f);
    for (float cell : {1.0f, 3.0f, 7.5f, 0.25f}) {
        BuiltField f(&host.in_data, 64, 48, cell, 0.0f, 11);
        ASSERT_EQ(f.err, PF_Err_NONE);
        for (int32_t y = 0; y < 48; ++y) {
            for (int32_t x = 0; x < 64; ++x) {
                const float v = sample(f.field, x, y, true);
                ASSERT_GE(v, 0.0f);
                ASSERT_LE(v, top);
            }
        }
    }
    BuiltField f(&host.in_data, 64, 48, 4.0f, 0.0f, 11);
    for (int32_t iy = 0; iy < 12; ++iy) {
        for (int32_t ix = 0; ix < 16; ++ix) {
            ASSERT_EQ(sample(f.field, ix * 4, iy * 4, true), f.value(iy, ix));
        }
    }
}

TEST(NoiseField, SamplingStaysInsideTheGridForAnyCellSize) {
    testhost::TestHost host;
    const float inf = std::numeric_limits<float>::infinity();
    for (float cell : {1.0f, 0.3f, 0.01f, 1e6f, inf}) {
        for (const auto& [w, h] : {std::pair{1, 1}, {13, 7}, {100, 3}}) {
            BuiltField f(&host.in_data, w, h, cell, 0.0f, 1);
            ASSERT_EQ(f.err, PF_Err_NONE) << cell;
            // Every index a smooth lookup of the last pixel uses is in the grid.
            const float r = f.field.inv_cell_size;
            EXPECT_LT(static_cast<int32_t>(static_cast<float>(w - 1) * r) + 1, f.field.cols);
            EXPECT_LT(static_cast<int32_t>(static_cast<float>(h - 1) * r) + 1, f.field.rows);
            for (int32_t y = 0; y < h; ++y) {
                for (int32_t x = 0; x < w; ++x) {
                    const float v = sample(f.field, x, y, true) + sample(f.field, x, y, false);
                    ASSERT_TRUE(std::isfinite(v));
                }
            }
        }
    }
}

TEST(NoiseField, ArgumentsWithoutAGridAreRefusedWithoutAllocating) {
    testhost::TestHost host;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        int32_t w, h;
        float cell, offset;
    } cases[] = {{100, 100, 0.0f, 0.0f},  {100, 100, -0.0f, 0.0f}, {100, 100, -5.0f, 0.0f},
                 {100, 100, nan, 0.0f},   {100, 100, 1e-30f, 0.0f}, {0, 0, 0.0f, 0.0f},
                 {50000, 50000, 0.5f, 0.0f}, {-4, 10, 1.0f, 0.0f},  {10, 10, 1.0f, nan},
                 {10, 10, 1.0f, inf}};
    for (const auto& c : cases) {
        NoiseField field;
        EXPECT_EQ(build(field, &host.in_data, c.w, c.h, c.cell, c.offset, 1), PF_Err_OUT_OF_MEMORY)
            << c.w << "x" << c.h << " cell " << c.cell << " offset " << c.offset;
        EXPECT_EQ(field.values, nullptr);
        release(field);
    }
    EXPECT_EQ(host.call_count(Call::NEW_HANDLE), 0);
    EXPECT_TRUE(host.clean());
}

TEST(NoiseField, HugeOffsetsStayInsideTheTable) {
    testhost::TestHost host;
    for (float offset : {1e7f, -1e7f, 3e38f, -3e38f, 123456.7f}) {
        BuiltField f(&host.in_data, 20, 20, 3.0f, offset, 2);
        ASSERT_EQ(f.err, PF_Err_NONE);
        for (int32_t c = 0; c < f.field.rows * f.field.cols; ++c) {
            ASSERT_GE(f.field.values[c], 0.0f);
            ASSERT_LE(f.field.values[c], 1.0f);
        }
    }
}

TEST(NoiseField, RefusedMemoryLeavesNothingBehind) {
    for (int n : {1, 2}) {
        testhost::TestHost host;
        host.fail_nth(Call::NEW_HANDLE, n, FailMode::NULL_RESULT);
        NoiseField field;
        EXPECT_EQ(build(field, &host.in_data, 64, 64, 2.0f, 0.0f, 1), PF_Err_OUT_OF_MEMORY) << n;
        EXPECT_EQ(field.values, nullptr);
        EXPECT_EQ(field.table, nullptr);
        release(field);
        EXPECT_TRUE(host.clean()) << n;
    }
    for (int n : {1, 2}) {
        testhost::TestHost host;
        host.fail_nth(Call::LOCK_HANDLE, n, FailMode::NULL_RESULT);
        NoiseField field;
        EXPECT_EQ(build(field, &host.in_data, 64, 64, 2.0f, 0.0f, 1), PF_Err_OUT_OF_MEMORY) << n;
        EXPECT_TRUE(host.clean()) << n;
    }
}

TEST(NoiseField, HostServiceExceptionLeavesNothingBehind) {
    int acquires = 0;
    {
        testhost::TestHost host;
        BuiltField f(&host.in_data, 16, 16, 2.0f, 0.0f, 1);
        acquires = static_cast<int>(host.call_count(Call::ACQUIRE_SUITE));
    }
    ASSERT_GT(acquires, 0);
    for (int n = 1; n <= acquires; ++n) {
        testhost::TestHost host;
        host.fail_nth(Call::ACQUIRE_SUITE, n, FailMode::NULL_RESULT);
        NoiseField field;
        try {
            build(field, &host.in_data, 16, 16, 2.0f, 0.0f, 1);
            ADD_FAILURE() << "no exception at acquire " << n;
        } catch (PF_Err err) {
            EXPECT_EQ(err, PF_Err_BAD_CALLBACK_PARAM);
        }
        EXPECT_EQ(field.values, nullptr);
        EXPECT_TRUE(host.clean()) << n;
    }
}

TEST(NoiseField, ReleaseGivesBackValuesThenTable) {
    testhost::TestHost host;
    NoiseField field;
    ASSERT_EQ(build(field, &host.in_data, 32, 32, 1.0f, 0.0f, 1), PF_Err_NONE);
    EXPECT_EQ(host.counters().live_handles, 2);
    const int64_t values_bytes = int64_t{field.rows} * field.cols * 4;
    host.calls.clear();
    release(field);
    std::vector<std::pair<Call, int64_t>> handle_calls;
    for (const hostcore::CallRecord& c : host.calls) {
        if (c.call == Call::UNLOCK_HANDLE || c.call == Call::DISPOSE_HANDLE) {
            handle_calls.emplace_back(c.call, c.arg);
        }
    }
    const std::vector<std::pair<Call, int64_t>> expected = {{Call::UNLOCK_HANDLE, values_bytes},
                                                            {Call::DISPOSE_HANDLE, values_bytes},
                                                            {Call::UNLOCK_HANDLE, 101 * 4},
                                                            {Call::DISPOSE_HANDLE, 101 * 4}};
    EXPECT_EQ(handle_calls, expected);
    EXPECT_EQ(field.values, nullptr);
    EXPECT_EQ(field.table, nullptr);
    EXPECT_TRUE(host.clean());
}

}  // namespace
