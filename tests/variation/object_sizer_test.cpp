// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "variation/object_sizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "testhost/test_host.h"
#include "render/render_context.h"
#include "variation/opacity_mask.h"

namespace {

using hostcore::Call;
using hostcore::FailMode;

struct Matte {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> mask;
};

// Rows of '#' (opaque) and '.' (transparent).
Matte parse(const std::vector<std::string>& rows) {
    Matte m;
    m.height = static_cast<int32_t>(rows.size());
    m.width = rows.empty() ? 0 : static_cast<int32_t>(rows[0].size());
    for (const std::string& row : rows) {
        for (char c : row) {
            m.mask.push_back(c == '#' ? 1 : 0);
        }
    }
    return m;
}

struct Measured {
    PF_Err err = PF_Err_NONE;
    int32_t max_size = -1;
    std::vector<float> sizes;
};

Measured run_measure(testhost::TestHost& host, const Matte& m) {
    Measured out;
    out.sizes.assign(m.mask.size(), -1.0f);
    ObjectSizer sizer;
    sizer.in_data = &host.in_data;
    out.err = measure(sizer, m.mask.data(), out.sizes.data(), m.width, m.height);
    out.max_size = sizer.max_size;
    return out;
}

// Object sizes by a plain flood fill with an explicit queue.
std::vector<float> flood_fill_sizes(const Matte& m) {
    const int32_t w = m.width;
    const int32_t h = m.height;
    std::vector<float> sizes(m.mask.size(), 0.0f);
    std::vector<bool> seen(m.mask.size(), false);
    std::vector<int32_t> queue;
    for (int32_t start = 0; start < w * h; ++start) {
        if (m.mask[start] == 0 || seen[start]) {
            continue;
        }
        queue.assign(1, start);
        seen[start] = true;
        for (size_t q = 0; q < queue.size(); ++q) {
            const int32_t p = queue[q];
            const int32_t x = p % w;
            const int32_t y = p / w;
            const int32_t next[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
            for (const auto& n : next) {
                if (n[0] < 0 || n[0] >= w || n[1] < 0 || n[1] >= h) continue;
                const int32_t i = n[1] * w + n[0];
                if (m.mask[i] != 0 && !seen[i]) {
                    seen[i] = true;
                    queue.push_back(i);
                }
            }
        }
        for (int32_t p : queue) {
            sizes[p] = static_cast<float>(queue.size());
        }
    }
    return sizes;
}

struct SmallCase {
    const char* name;
    std::vector<std::string> rows;
    std::vector<float> sizes;  // row-major, counted by hand
    int32_t max_size;
};

TEST(ObjectSizer, HandCountedMattes) {
    const SmallCase cases[] = {
        {"corner-touching pixels", {"#.", ".#"}, {1, 0, 0, 1}, 1},
        {"ring with a hole", {"###", "#.#", "###"}, {8, 8, 8, 8, 0, 8, 8, 8, 8}, 8},
        {"U shape", {"#.#", "#.#", "###"}, {7, 0, 7, 7, 0, 7, 7, 7, 7}, 7},
        {"last column, then first column of the next row", {"..#", "#.."}, {0, 0, 1, 1, 0, 0}, 1},
        {"vertical line", {".#.", ".#.", ".#.", ".#."}, {0, 4, 0, 0, 4, 0, 0, 4, 0, 0, 4, 0}, 4},
        {"fully opaque", {"####", "####"}, {8, 8, 8, 8, 8, 8, 8, 8}, 8},
        {"empty", {"...", "..."}, {0, 0, 0, 0, 0, 0}, 0},
        {"two objects", {"##..#", "....#", "#####"}, {2, 2, 0, 0, 7, 0, 0, 0, 0, 7, 7, 7, 7, 7, 7}, 7},
        {"single pixel", {"#"}, {1}, 1},
        {"one row of runs", {"#.##.###"}, {1, 0, 2, 2, 0, 3, 3, 3}, 3},
        {"staircase touching by corners", {"#..", ".#.", "..#"}, {1, 0, 0, 0, 1, 0, 0, 0, 1}, 1},
        {"comb joined at the top", {"#####", "#.#.#", "#.#.#"}, {11, 11, 11, 11, 11, 11, 0, 11, 0, 11, 11, 0, 11, 0, 11}, 11},
    };
    testhost::TestHost host;
    for (const SmallCase& c : cases) {
        const Measured m = run_measure(host, parse(c.rows));
        ASSERT_EQ(m.err, PF_Err_NONE) << c.name;
        EXPECT_EQ(m.sizes, c.sizes) << c.name;
        EXPECT_EQ(m.max_size, c.max_size) << c.name;
    }
    EXPECT_TRUE(host.clean());
}

TEST(ObjectSizer, MatchesAFloodFillOnRandomMattes) {
    testhost::TestHost host;
    std::mt19937 rng(2024);
    for (int trial = 0; trial < 400; ++trial) {
        Matte m;
        // Narrow mattes, and widths around the 64-pixel words the rows are read in.
        constexpr int32_t kWide[] = {63, 64, 65, 127, 128, 129, 200};
        m.width = trial % 4 == 0 ? kWide[rng() % 7] : 1 + static_cast<int32_t>(rng() % 24);
        m.height = 1 + static_cast<int32_t>(rng() % 24);
        const uint32_t density = 20 + rng() % 60;  // percent
        for (int32_t i = 0; i < m.width * m.height; ++i) {
            // Any non-zero byte is opaque.
            m.mask.push_back(rng() % 100 < density ? static_cast<uint8_t>(1 + rng() % 255) : 0);
        }
        const Measured got = run_measure(host, m);
        const std::vector<float> expected = flood_fill_sizes(m);
        ASSERT_EQ(got.err, PF_Err_NONE);
        ASSERT_EQ(got.sizes, expected) << "trial " << trial << " " << m.width << "x" << m.height;
        float largest = 0.0f;
        for (float s : expected) largest = std::max(largest, s);
        ASSERT_EQ(static_cast<float>(got.max_size), largest) << "trial " << trial;
    }
    EXPECT_TRUE(host.clean());
}

// Opaque columns at every even x, joined alternately at the bottom and the
// top row: one object made of a chain of height × width / 2 runs.
Matte serpentine(int32_t width, int32_t height) {
    Matte m{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height, 0)};
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const bool stripe = x % 2 == 0;
            const bool joint = (x / 2) % 2 == 0 ? y == height - 1 : y == 0;
            m.mask[static_cast<size_t>(y) * width + x] = (stripe || joint) ? 1 : 0;
        }
    }
    return m;
}

TEST(ObjectSizer, DeepSerpentineIsOneObject) {
    testhost::TestHost host;
    const Matte m = serpentine(2048, 2048);
    int64_t opaque = 0;
    for (uint8_t b : m.mask) opaque += b;
    const Measured got = run_measure(host, m);
    ASSERT_EQ(got.err, PF_Err_NONE);
    EXPECT_EQ(got.max_size, opaque);
    for (size_t i = 0; i < m.mask.size(); ++i) {
        ASSERT_EQ(got.sizes[i], m.mask[i] != 0 ? static_cast<float>(opaque) : 0.0f) << i;
    }
    EXPECT_TRUE(host.clean());
}

TEST(ObjectSizer, EmptyMattesAllocateNothing) {
    testhost::TestHost host;
    const Measured none = run_measure(host, Matte{});
    EXPECT_EQ(none.err, PF_Err_NONE);
    EXPECT_EQ(none.max_size, 0);
    const Measured empty = run_measure(host, parse({"....", "...."}));
    EXPECT_EQ(empty.max_size, 0);
    EXPECT_EQ(empty.sizes, std::vector<float>(8, 0.0f));
    EXPECT_EQ(host.call_count(Call::NEW_HANDLE), 0);
    EXPECT_TRUE(host.clean());
}

TEST(ObjectSizer, RefusedMemoryReturnsOutOfMemoryAndLeavesNothing) {
    const Matte m = parse({"##.#", "#..#", "####"});
    int64_t handles = 0;
    {
        testhost::TestHost host;
        ASSERT_EQ(run_measure(host, m).err, PF_Err_NONE);
        handles = host.call_count(Call::NEW_HANDLE);
    }
    ASSERT_GT(handles, 0);
    for (Call call : {Call::NEW_HANDLE, Call::LOCK_HANDLE}) {
        for (int n = 1; n <= handles; ++n) {
            testhost::TestHost host;
            host.fail_nth(call, n, FailMode::NULL_RESULT);
            const Measured got = run_measure(host, m);
            EXPECT_EQ(got.err, PF_Err_OUT_OF_MEMORY) << hostcore::call_name(call) << " " << n;
            EXPECT_EQ(got.max_size, 0);
            EXPECT_TRUE(host.clean()) << hostcore::call_name(call) << " " << n;
        }
    }
}

TEST(ObjectSizer, HostServiceExceptionLeavesNothing) {
    const Matte m = parse({"##.#", "#..#", "####"});
    int64_t acquires = 0;
    {
        testhost::TestHost host;
        ASSERT_EQ(run_measure(host, m).err, PF_Err_NONE);
        acquires = host.call_count(Call::ACQUIRE_SUITE);
    }
    for (int n = 1; n <= acquires; ++n) {
        testhost::TestHost host;
        host.fail_nth(Call::ACQUIRE_SUITE, n, FailMode::NULL_RESULT);
        try {
            run_measure(host, m);
            ADD_FAILURE() << "no exception at acquire " << n;
        } catch (PF_Err err) {
            EXPECT_EQ(err, PF_Err_BAD_CALLBACK_PARAM);
        }
        EXPECT_TRUE(host.clean()) << n;
    }
}

TEST(OpacityMask, OpaqueUnlessAlphaIsZeroOrBelow) {
    const float alphas[] = {0.0f, -0.0f, -0.5f, std::numeric_limits<float>::quiet_NaN(),
                            1 * 0.003921569f,  // 8-bit alpha of 1
                            1e-30f, 1.0f, 7.0f};
    const uint8_t expected[] = {0, 0, 0, 1, 1, 1, 1, 1};
    constexpr int32_t kWidth = 4;
    constexpr int32_t kHeight = 2;
    std::vector<float> source(kWidth * kHeight * 4, 0.5f);
    for (int i = 0; i < kWidth * kHeight; ++i) {
        source[i * 4 + 3] = alphas[i];
    }
    std::vector<uint8_t> mask(kWidth * kHeight, 9);
    build_opacity_mask(source.data(), kWidth, kHeight, mask.data());
    for (int i = 0; i < kWidth * kHeight; ++i) {
        EXPECT_EQ(mask[i], expected[i]) << "alpha " << alphas[i];
    }
}

TEST(OpacityMask, FaintestEightBitAlphaMakesAnObjectOfItsOwn) {
    // Pixel (1, 0) has 8-bit alpha 1; pixel (0, 1) alpha 0.
    constexpr int32_t kWidth = 2;
    constexpr int32_t kHeight = 2;
    std::vector<float> source(kWidth * kHeight * 4, 0.0f);
    source[1 * 4 + 3] = 1 * 0.003921569f;
    source[3 * 4 + 3] = 1.0f;
    Matte m{kWidth, kHeight, std::vector<uint8_t>(kWidth * kHeight)};
    build_opacity_mask(source.data(), kWidth, kHeight, m.mask.data());
    testhost::TestHost host;
    const Measured got = run_measure(host, m);
    EXPECT_EQ(got.sizes, (std::vector<float>{0, 2, 0, 2}));
    EXPECT_EQ(got.max_size, 2);
}

}  // namespace
