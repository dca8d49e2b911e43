// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// Whole runs of the zoom and the rotation blur on small frames.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "blur/ring_smear_by_targets.h"
#include "blur/row_kernels.h"
#include "blur_scene.h"

namespace {

using hostcore::Call;
using hostcore::FailMode;

constexpr int kWidth = 48;
constexpr int kHeight = 36;

std::string blur_name(const testing::TestParamInfo<int>& info) {
    return info.param == BLUR_ZOOM ? "zoom" : "rotation";
}

class BlurRun : public testing::TestWithParam<int> {
protected:
    BlurScene scene{kWidth, kHeight};
    void SetUp() override { scene.ctx.blur_type = GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Blurs, BlurRun, testing::Values(BLUR_ZOOM, BLUR_ROTATION), blur_name);

// Counts of 0 and 1 both run no smear step: zoom Strength 1, rotation
// Strength 2 at Quality 5 (count 1).
TEST_P(BlurRun, CountOfOneSmearsNothing) {
    scene.paint_shapes();
    scene.set_blur(0, 0, 4, 3);
    ASSERT_EQ(scene.run_blur(), PF_Err_NONE);
    const std::vector<float> unsmeared = scene.accum;
    const int one = GetParam() == BLUR_ZOOM ? 1 : 2;
    scene.set_blur(one, one, 4, 3);
    ASSERT_EQ(scene.run_blur(), PF_Err_NONE);
    EXPECT_EQ(std::memcmp(unsmeared.data(), scene.accum.data(), unsmeared.size() * sizeof(float)), 0);
    EXPECT_TRUE(scene.host.clean());
}

TEST_P(BlurRun, TransparentSourceGivesAllZero) {
    for (const bool repeat : {false, true}) {
        scene.ctx.repeat_border = repeat;
        scene.set_blur(30, 20, 10, 10);
        std::fill(scene.accum.begin(), scene.accum.end(), 5.0f);
        ASSERT_EQ(scene.run_blur(), PF_Err_NONE);
        const std::vector<float> zeros(scene.accum.size(), 0.0f);
        EXPECT_EQ(std::memcmp(zeros.data(), scene.accum.data(), zeros.size() * sizeof(float)), 0)
            << "repeat border " << repeat;
    }
}

// The result's opacity is the largest single weight, never a sum: shapes of
// opacity 0.6 never come out more opaque than 0.6 (up to the read-back's
// rounding), whatever the strengths, fades and ellipse.
TEST_P(BlurRun, OpacityNeverExceedsTheMostOpaqueContribution) {
    scene.paint_shapes(0.6f);
    scene.set_blur(40, 25, 6, 8);
    scene.ctx.ellipse_ratio = 1.8f;
    scene.ctx.ellipse_angle = 0.4f;
    for (int i = 0; i < kWidth * kHeight; ++i) {
        scene.length_map[i] = 0.25f + static_cast<float>(i % 7) * 0.25f;
    }
    ASSERT_EQ(scene.run_blur(), PF_Err_NONE);
    float largest = 0.0f;
    for (int i = 0; i < kWidth * kHeight; ++i) {
        EXPECT_GE(scene.accum[4 * i + 3], 0.0f);
        largest = std::max(largest, scene.accum[4 * i + 3]);
    }
    EXPECT_GT(largest, 0.5f);
    EXPECT_LE(largest, 0.6f * (1.0f + 1e-6f));
}

TEST_P(BlurRun, OneThreadAndSeveralThreadsAgreeBitForBit) {
    scene.paint_shapes();
    scene.set_blur(35, 20, 7, 5);
    scene.ctx.repeat_border = true;
    scene.ctx.size_variation_on = true;
    scene.ctx.size_variation = 0.5f;
    scene.ctx.size_map_max = 400.0f;
    for (int i = 0; i < kWidth * kHeight; ++i) {
        scene.size_map[i] = scene.source[4 * i + 3] > 0.0f ? static_cast<float>(100 + i % 300) : 0.0f;
        scene.length_map[i] = 0.5f + static_cast<float>(i % 5) * 0.2f;
    }
    const int saved = omp_get_max_threads();
    std::vector<std::vector<float>> results;
    for (const int threads : {1, 2, 3}) {
        omp_set_num_threads(threads);
        std::fill(scene.accum.begin(), scene.accum.end(), 0.0f);
        ASSERT_EQ(scene.run_blur(), PF_Err_NONE);
        results.push_back(scene.accum);
    }
    omp_set_num_threads(saved);
    for (size_t i = 1; i < results.size(); ++i) {
        EXPECT_EQ(std::memcmp(results[0].data(), results[i].data(), results[0].size() * sizeof(float)), 0)
            << "run " << i;
    }
}

// A uniformly opaque image has no transparent stretch: the edge fades change
// nothing inside it. Without Repeat Border the samples more than a pixel
// beyond the image are transparent, so the fades do lower the opacity where a
// path leaves the image; with Repeat Border they do not.
TEST_P(BlurRun, OpaqueImageIsFadedOnlyWhereItsPathsLeaveIt) {
    for (int i = 0; i < kWidth * kHeight; ++i) {
        scene.source[4 * i + 0] = scene.source[4 * i + 1] = scene.source[4 * i + 2] = 0.5f;
        scene.source[4 * i + 3] = 1.0f;
    }
    // Zoom: 4 radial positions each way. Rotation: 99 angular positions, about 20 degrees.
    const bool zoom = GetParam() == BLUR_ZOOM;
    const int fade = zoom ? 5 : 100;
    scene.set_blur(0, 0, fade, fade);
    auto interior = [&](int x, int y) {
        if (zoom) return x >= 8 && y >= 8 && x < kWidth - 8 && y < kHeight - 8;
        const float dx = static_cast<float>(x) - scene.ctx.center_x;
        const float dy = static_cast<float>(y) - scene.ctx.center_y;
        return dx * dx + dy * dy < 16.0f * 16.0f;  // rings wholly inside the image
    };
    for (const bool repeat : {false, true}) {
        SCOPED_TRACE(testing::Message() << "repeat border " << repeat);
        scene.ctx.repeat_border = repeat;
        ASSERT_EQ(scene.run_blur(), PF_Err_NONE);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const float alpha = scene.accum[(y * kWidth + x) * 4 + 3];
                if (repeat || interior(x, y)) {
                    ASSERT_NEAR(alpha, 1.0f, 1e-5f) << x << "," << y;
                }
            }
        }
        const float corner = scene.accum[(kWidth - 1) * 4 + 3];
        if (!repeat) {
            EXPECT_LT(corner, 0.9f);
        }
    }
}

int plane_count(int blur_type) { return blur_type == BLUR_ZOOM ? 7 : 8; }

TEST_P(BlurRun, PlanesComeFromTheHostAndGoBack) {
    scene.paint_shapes();
    scene.set_blur(10, 10, 2, 2);
    const int64_t before = scene.host.call_count(Call::NEW_HANDLE);
    ASSERT_EQ(scene.run_blur(), PF_Err_NONE);
    EXPECT_EQ(scene.host.call_count(Call::NEW_HANDLE) - before, plane_count(GetParam()));
    EXPECT_EQ(scene.host.call_count(Call::DISPOSE_HANDLE), plane_count(GetParam()));
    EXPECT_TRUE(scene.host.clean());
}

// In allocation order: pass 1's planes, source (4 × A × R floats), length,
// size, emit (one byte a position) and, for rings, the angle table; then
// accum (4 × A × R floats), peak and alpha.
TEST_P(BlurRun, PlaneSizesAndOrder) {
    scene.set_blur(10, 10, 2, 2);
    ASSERT_EQ(scene.run_blur(), PF_Err_NONE);
    std::vector<int64_t> sizes;
    for (const hostcore::CallRecord& c : scene.host.calls) {
        if (c.call == Call::NEW_HANDLE) sizes.push_back(c.arg);
    }
    const int64_t positions = sizes[0] / 16;  // source holds four floats per position
    std::vector<int64_t> expected = {16 * positions, 4 * positions, 4 * positions, positions};
    if (GetParam() == BLUR_ROTATION) {
        expected.push_back(2 * 1800 * 4);  // cos, sin of every angle
    }
    for (int64_t size : {16 * positions, 4 * positions, 4 * positions}) {
        expected.push_back(size);
    }
    EXPECT_EQ(sizes, expected);
    EXPECT_EQ(positions % 1800, 0);
}

// The caller hears once that the image planes are read, after pass 1's
// planes are taken and before the accumulation planes are.
TEST_P(BlurRun, ImagePlanesAreGivenUpBeforeTheAccumulationPlanes) {
    struct Seen {
        testhost::TestHost* host;
        int calls = 0;
        int64_t handles_then = -1;
    } seen{&scene.host};
    scene.set_blur(10, 10, 2, 2);
    scene.ctx.image_read_target = &seen;
    scene.ctx.image_read = [](void* target) {
        auto* s = static_cast<Seen*>(target);
        ++s->calls;
        s->handles_then = s->host->call_count(Call::NEW_HANDLE);
    };
    ASSERT_EQ(scene.run_blur(), PF_Err_NONE);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.handles_then, plane_count(GetParam()) - 3);
    EXPECT_EQ(scene.host.call_count(Call::NEW_HANDLE), plane_count(GetParam()));
}

TEST_P(BlurRun, MissingPlaneReturnsOutOfMemoryAndLeavesNothing) {
    for (int n = 1; n <= plane_count(GetParam()); ++n) {
        SCOPED_TRACE(testing::Message() << "plane " << n);
        BlurScene failing(kWidth, kHeight);
        failing.ctx.blur_type = GetParam();
        failing.paint_shapes();
        failing.set_blur(10, 10, 2, 2);
        failing.host.fail_nth(Call::NEW_HANDLE, n, FailMode::NULL_RESULT);
        EXPECT_EQ(failing.run_blur(), PF_Err_OUT_OF_MEMORY);
        EXPECT_EQ(failing.host.call_count(Call::NEW_HANDLE), n);
        EXPECT_TRUE(failing.host.clean());
    }
}

// A refused handle suite throws out of run at every host memory call
// (allocate, lock, unlock, dispose of each plane); nothing stays held.
TEST_P(BlurRun, RefusedSuiteThrowsAndLeavesNothing) {
    scene.set_blur(10, 10, 2, 2);
    ASSERT_EQ(scene.run_blur(), PF_Err_NONE);
    const int64_t acquires = scene.host.call_count(Call::ACQUIRE_SUITE);
    ASSERT_EQ(acquires, 4 * plane_count(GetParam()));
    for (int n = 1; n <= acquires; ++n) {
        SCOPED_TRACE(testing::Message() << "acquire " << n);
        BlurScene failing(kWidth, kHeight);
        failing.ctx.blur_type = GetParam();
        failing.set_blur(10, 10, 2, 2);
        failing.host.fail_nth(Call::ACQUIRE_SUITE, n, FailMode::ERROR_CODE);
        EXPECT_THROW(failing.run_blur(), PF_Err);
        EXPECT_TRUE(failing.host.clean());
    }
}

// A grid of 2^24 angles or more cannot be addressed.
TEST_P(BlurRun, UnaddressableGridReturnsOutOfMemoryWithoutAllocating) {
    scene.ctx.quality_step = 1e-5f;  // 36 million angles
    scene.set_blur(10, 10, 0, 0);
    EXPECT_EQ(scene.run_blur(), PF_Err_OUT_OF_MEMORY);
    EXPECT_EQ(scene.host.call_count(Call::NEW_HANDLE), 0);
    EXPECT_TRUE(scene.host.clean());
}

struct Geometry {
    const char* name;
    float center_x;
    float center_y;
    float ratio;
    float angle;
};

const Geometry kGeometries[] = {
    {"inside", 20.5f, 17.25f, 1.0f, 0.0f},
    {"left_edge", 0.0f, 18.0f, 1.0f, 0.0f},
    {"far_corner", 48.0f, 36.0f, 2.0f, 0.7f},
    {"far_outside_left_above", -300.0f, -150.0f, 1.0f, 0.0f},
    {"far_outside_right", 900.0f, 20.0f, 4.5f, -1.3f},
    {"inside_tall_ellipse", 24.0f, 18.0f, 5.0f, 0.0f},
    {"inside_turned_ellipse", 30.0f, 10.0f, 3.0f, 2.2f},
};

class BlurGeometry : public testing::TestWithParam<std::tuple<int, bool, Geometry>> {};

// Every pixel of accum is written (the scene starts it as NaN) and nothing
// leaks, for centres inside, on an edge and far outside, both border modes
// and elliptical paths; the sanitizer build checks every plane access.
TEST_P(BlurGeometry, WritesEveryPixel) {
    const auto [blur_type, repeat, g] = GetParam();
    BlurScene scene(kWidth, kHeight);
    scene.ctx.blur_type = blur_type;
    scene.ctx.repeat_border = repeat;
    scene.ctx.center_x = g.center_x;
    scene.ctx.center_y = g.center_y;
    scene.ctx.ellipse_ratio = g.ratio;
    scene.ctx.ellipse_angle = g.angle;
    scene.paint_shapes();
    scene.set_blur(60, 40, 10, 10);
    ASSERT_EQ(scene.run_blur(), PF_Err_NONE);
    EXPECT_TRUE(scene.accum_finite());
    EXPECT_TRUE(scene.host.clean());
}

INSTANTIATE_TEST_SUITE_P(
    CentresBordersEllipses, BlurGeometry,
    testing::Combine(testing::Values(BLUR_ZOOM, BLUR_ROTATION), testing::Bool(), testing::ValuesIn(kGeometries)),
    [](const testing::TestParamInfo<std::tuple<int, bool, Geometry>>& param_info) {
        return std::string(std::get<0>(param_info.param) == BLUR_ZOOM ? "zoom_" : "rotation_") +
               (std::get<1>(param_info.param) ? "repeat_" : "clip_") + std::get<2>(param_info.param).name;
    });

// Values no parameter range produces: the run stays inside its tables and
// planes (checked by the sanitizer build), releases everything and reports
// either success or, for grids that cannot be addressed, out of memory.
struct WrongValue {
    const char* name;
    void (*apply)(BlurScene&);
    PF_Err expected;
};

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

const WrongValue kWrongValues[] = {
    {"nan_center", [](BlurScene& s) { s.ctx.center_x = kNaN; }, PF_Err_NONE},
    {"infinite_center", [](BlurScene& s) { s.ctx.center_y = -kInf; }, PF_Err_OUT_OF_MEMORY},
    {"huge_center", [](BlurScene& s) { s.ctx.center_x = 1e12f; }, PF_Err_OUT_OF_MEMORY},
    {"distant_center", [](BlurScene& s) { s.ctx.center_x = 3e7f; }, PF_Err_NONE},
    {"ratio_zero", [](BlurScene& s) { s.ctx.ellipse_ratio = 0.0f; }, PF_Err_NONE},
    {"ratio_below_one", [](BlurScene& s) { s.ctx.ellipse_ratio = 0.3f; }, PF_Err_NONE},
    {"ratio_negative", [](BlurScene& s) { s.ctx.ellipse_ratio = -2.0f; }, PF_Err_NONE},
    {"ratio_nan", [](BlurScene& s) { s.ctx.ellipse_ratio = kNaN; }, PF_Err_NONE},
    {"ratio_infinite", [](BlurScene& s) { s.ctx.ellipse_ratio = kInf; }, PF_Err_NONE},
    {"angle_nan", [](BlurScene& s) { s.ctx.ellipse_angle = kNaN; }, PF_Err_NONE},
    {"negative_strengths", [](BlurScene& s) { s.set_blur(-50, -2000000000, -5, -100); }, PF_Err_NONE},
    {"huge_strengths",
     [](BlurScene& s) {
         s.set_blur(2000000000, 2000000000, 2000000000, 2000000000);
         // Short length factors keep the rotation's twenty thousand steps quick.
         std::fill(s.length_map.begin(), s.length_map.end(), 0.05f);
     },
     PF_Err_NONE},
    {"downsample_zero", [](BlurScene& s) { s.ctx.downsample = 0.0f; }, PF_Err_NONE},
    {"downsample_huge", [](BlurScene& s) { s.ctx.downsample = 1e9f; }, PF_Err_NONE},
    {"downsample_nan", [](BlurScene& s) { s.ctx.downsample = kNaN; }, PF_Err_NONE},
    {"step_above_a_turn", [](BlurScene& s) { s.ctx.quality_step = 720.0f; }, PF_Err_NONE},
    {"step_infinite", [](BlurScene& s) { s.ctx.quality_step = kInf; }, PF_Err_NONE},
    {"step_nan", [](BlurScene& s) { s.ctx.quality_step = kNaN; }, PF_Err_NONE},
    {"step_tiny", [](BlurScene& s) { s.ctx.quality_step = 1e-30f; }, PF_Err_OUT_OF_MEMORY},
    {"length_map_wild",
     [](BlurScene& s) {
         // An infinite factor reaches 2^24 steps around a ring: tried on rays only.
         const float far = s.ctx.blur_type == BLUR_ZOOM ? kInf : 2.0f;
         const float wild[] = {kNaN, far, -kInf, -3.0f, 1e-39f, 7.5f, 0.0f};
         for (size_t i = 0; i < s.length_map.size(); ++i) s.length_map[i] = wild[i % 7];
     },
     PF_Err_NONE},
    {"size_variation_wild",
     [](BlurScene& s) {
         s.ctx.size_variation_on = true;
         s.ctx.size_variation = -3.0f;
         s.ctx.size_map_max = 0.0f;
         // −inf makes the fade factor +inf: a reach of 2^24 steps around a
         // ring, so tried on rays only.
         const float far = s.ctx.blur_type == BLUR_ZOOM ? -kInf : -2.0f;
         const float wild[] = {kNaN, 5.0f, far, 0.0f, 40.0f};
         for (size_t i = 0; i < s.size_map.size(); ++i) s.size_map[i] = wild[i % 5];
     },
     PF_Err_NONE},
    {"source_wild",
     [](BlurScene& s) {
         const float wild[] = {kNaN, kInf, -1.0f, 3.0f, 1e30f, -0.0f};
         for (size_t i = 0; i < s.source.size(); ++i) s.source[i] = wild[i % 6];
     },
     PF_Err_NONE},
};

class BlurWrongValue : public testing::TestWithParam<std::tuple<int, bool, WrongValue>> {};

TEST_P(BlurWrongValue, StaysInsideItsMemory) {
    const auto [blur_type, repeat, wrong] = GetParam();
    BlurScene scene(24, 16);
    scene.ctx.blur_type = blur_type;
    scene.ctx.repeat_border = repeat;
    scene.paint_shapes();
    scene.set_blur(30, 20, 5, 5);
    wrong.apply(scene);
    EXPECT_EQ(scene.run_blur(), wrong.expected);
    EXPECT_TRUE(scene.host.clean());
}

INSTANTIATE_TEST_SUITE_P(
    OutOfRange, BlurWrongValue,
    testing::Combine(testing::Values(BLUR_ZOOM, BLUR_ROTATION), testing::Bool(), testing::ValuesIn(kWrongValues)),
    [](const testing::TestParamInfo<std::tuple<int, bool, WrongValue>>& param_info) {
        return std::string(std::get<0>(param_info.param) == BLUR_ZOOM ? "zoom_" : "rotation_") +
               (std::get<1>(param_info.param) ? "repeat_" : "clip_") + std::get<2>(param_info.param).name;
    });

}  // namespace

namespace {

// Rings whose origins reach around them are smeared target by target (with
// AVX2 and with AVX-512), and spans the read-back never samples are left
// out; the frame must be bit for bit the one the origin-by-origin kernel
// gives. Centres
// inside, at the edge and outside the frame, ellipses, both border modes,
// unit and varying length factors.
TEST(RotationSmearByTargets, GivesTheFrameOfTheOriginByOriginSmear) {
    if (!blur_kernels().ring_smear_by_targets) {
        GTEST_SKIP() << "the processor has no AVX2";
    }
    const struct {
        float quality_step, center_x, center_y, ratio, angle;
        int outer, inner;
        bool repeat, vary_length;
    } cases[] = {
        {1.0f, 24.0f, 18.0f, 1.0f, 0.0f, 2000, 1500, false, false},
        {1.0f, 0.0f, 30.0f, 2.5f, 0.6f, 1800, 2000, true, true},
        {0.2f, -20.0f, 10.0f, 1.0f, 0.0f, 1300, 1200, false, false},
        {0.2f, 40.0f, 5.0f, 1.7f, -1.1f, 900, 1700, true, false},
        {0.5f, 12.0f, 60.0f, 3.0f, 0.3f, 2000, 2000, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "step " << c.quality_step << " centre " << c.center_x << ","
                                        << c.center_y << " ratio " << c.ratio);
        BlurScene scene{kWidth, kHeight};
        scene.paint_shapes(0.8f);
        scene.ctx.blur_type = BLUR_ROTATION;
        scene.ctx.quality_step = c.quality_step;
        scene.ctx.center_x = c.center_x;
        scene.ctx.center_y = c.center_y;
        scene.ctx.ellipse_ratio = c.ratio;
        scene.ctx.ellipse_angle = c.angle;
        scene.ctx.repeat_border = c.repeat;
        scene.set_blur(c.outer, c.inner, 12, 7);
        if (c.vary_length) {
            for (int i = 0; i < kWidth * kHeight; ++i) {
                scene.length_map[i] = i % 3 == 0 ? 1.0f : 0.6f + static_cast<float>(i % 11) * 0.07f;
            }
        }
        scene.ctx.kernel_limit = SmearKernel::PORTABLE;
        ASSERT_EQ(scene.run_blur(), PF_Err_NONE);
        const std::vector<float> by_origins = scene.accum;
        for (const SmearKernel held : {SmearKernel::AVX2, SmearKernel::AVX512}) {
            scene.ctx.kernel_limit = held;
            std::fill(scene.accum.begin(), scene.accum.end(), -1.0f);
            ASSERT_EQ(scene.run_blur(), PF_Err_NONE);
            EXPECT_EQ(std::memcmp(by_origins.data(), scene.accum.data(), by_origins.size() * sizeof(float)), 0);
        }
        EXPECT_TRUE(scene.host.clean());
    }
}

}  // namespace
