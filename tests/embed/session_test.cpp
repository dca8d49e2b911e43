// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "embed/pixels.h"
#include "embed/session_pool.h"
#include "host/entry_point.h"
#include "support/frames.h"

namespace {

struct Setting {
    int blur_type;
    int outer_strength;
    double center_x;
    int depth;
};

EffectValues values_of(const Setting& s) {
    EffectValues v;
    v.set(PARAM_BLUR_TYPE, s.blur_type);
    v.set(PARAM_OUTER_STRENGTH, s.outer_strength);
    v.set(PARAM_INNER_STRENGTH, 7);
    v.set(PARAM_CENTER, s.center_x, 20);
    return v;
}

hostcore::World render(EffectSession& session, const Setting& s) {
    const FrameShape shape{96, 64};
    fit_world(session.input_world, s.depth, shape.width(), shape.height());
    testframes::fill_shapes(session.input_world);
    fit_world(session.output_world, s.depth, shape.width(), shape.height());
    EXPECT_EQ(session.render(shape, 0, values_of(s), session.input_world, session.output_world), PF_Err_NONE);
    return session.output_world;
}

// Renders on several threads at once, each on a session of its own, give
// what each gives alone; sessions go back to the pool set up, worlds and all.
TEST(EffectSession, RendersOnFourThreadsEachEqualItsRenderAlone) {
    const Setting settings[] = {{BLUR_ZOOM, 30, 40, 8}, {BLUR_ROTATION, 20, 60, 16}, {BLUR_ZOOM, 45, 10, 32},
                                {BLUR_ROTATION, 35, 50, 8}};
    std::vector<hostcore::World> alone;
    {
        EffectSession session(entryPointFunc);
        for (const Setting& s : settings) {
            alone.push_back(render(session, s));
        }
    }
    SessionPool pool(entryPointFunc, uint64_t{1} << 30);
    std::vector<hostcore::World> together(std::size(settings));
    std::vector<std::thread> threads;
    for (size_t i = 0; i < std::size(settings); ++i) {
        threads.emplace_back([&, i] {
            for (int round = 0; round < 3; ++round) {
                SessionPool::Lease session = pool.take();
                together[i] = render(*session, settings[i]);
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    for (size_t i = 0; i < std::size(settings); ++i) {
        EXPECT_TRUE(testframes::same_pixels(together[i], alone[i])) << "setting " << i;
        EXPECT_FALSE(testframes::same_pixels(together[i], alone[(i + 1) % std::size(settings)]));
    }
    EffectSession* first = nullptr;
    {
        SessionPool::Lease a = pool.take();
        first = &*a;
        EXPECT_TRUE(a->started());
        EXPECT_EQ(a->host.held().handles, 0);
    }
    EXPECT_EQ(&*pool.take(), first);
}

// The smooth and block noise of renders on several threads at once is
// each render's own: every noise field build draws from a generator that
// no other render touches.
TEST(EffectSession, NoiseRendersOnSeveralThreadsEachEqualTheirRenderAlone) {
    const FrameShape shape{160, 120};
    const auto noise_values = [](int type, int seed) {
        EffectValues v;
        v.set(PARAM_OUTER_STRENGTH, 40);
        v.set(PARAM_NOISE_VARIATION, 100);
        v.set(PARAM_NOISE_TYPE, type);
        v.set(PARAM_NOISE_SEED, seed);
        v.set(PARAM_NOISE_THICKNESS, 1);  // a cell per pixel: many draws per build
        return v;
    };
    const auto render_noise = [&](EffectSession& session, int type, int seed) {
        hostcore::World input = hostcore::make_world(8, shape.width(), shape.height());
        testframes::fill_shapes(input);
        hostcore::World output = hostcore::make_world(8, shape.width(), shape.height());
        EXPECT_EQ(session.render(shape, 0, noise_values(type, seed), input, output), PF_Err_NONE);
        return output;
    };
    constexpr int kThreads = 4;
    std::vector<hostcore::World> alone;
    {
        EffectSession session(entryPointFunc);
        for (int i = 0; i < kThreads; ++i) {
            alone.push_back(render_noise(session, i % 2 ? NOISE_BLOCK : NOISE_SMOOTH, 1 + i));
        }
    }
    SessionPool pool(entryPointFunc, uint64_t{1} << 30);
    std::vector<int> differing(kThreads, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            for (int round = 0; round < 8; ++round) {
                SessionPool::Lease session = pool.take();
                const hostcore::World out = render_noise(*session, i % 2 ? NOISE_BLOCK : NOISE_SMOOTH, 1 + i);
                differing[static_cast<size_t>(i)] += testframes::same_pixels(out, alone[static_cast<size_t>(i)]) ? 0 : 1;
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(differing[static_cast<size_t>(i)], 0) << "renders of thread " << i << " differ from its render alone";
    }
}

TEST(EffectSession, HiddenParametersFollowTheNoiseType) {
    EffectSession session(entryPointFunc);
    const FrameShape shape{40, 30};
    for (const int type : {NOISE_SMOOTH, NOISE_BLOCK, NOISE_LAYER}) {
        EffectValues v;
        v.set(PARAM_NOISE_TYPE, type);
        std::map<int, bool> hidden;
        ASSERT_EQ(session.hidden_params(shape, v, hidden), PF_Err_NONE);
        EXPECT_EQ(hidden[PARAM_NOISE_LAYER], type != NOISE_LAYER) << type;
        for (const int generated : {PARAM_NOISE_SEED, PARAM_NOISE_OFFSET, PARAM_NOISE_THICKNESS}) {
            EXPECT_EQ(hidden[generated], type == NOISE_LAYER) << type;
        }
    }
}

TEST(EffectSession, AFailedRenderNamesItsCommandAndMeaning) {
    EffectSession session(entryPointFunc);
    session.host.max_total_handle_bytes = 1000;  // far less than a frame's planes
    const PF_Err err = session.render(FrameShape{64, 64}, 0, values_of({BLUR_ZOOM, 30, 10, 8}),
                                      session.input_world = hostcore::make_world(8, 64, 64),
                                      session.output_world = hostcore::make_world(8, 64, 64));
    ASSERT_EQ(err, PF_Err_OUT_OF_MEMORY);
    EXPECT_EQ(session.failure_text(err), "the effect failed smart render with error 4 (out of memory)");
    EXPECT_GT(session.host.largest_refused_request(), 1000u);
    EXPECT_EQ(session.host.held().handles, 0);

    // The next render that fits reports no refused request of its own.
    session.host.max_total_handle_bytes = UINT64_MAX;
    ASSERT_EQ(session.render_frame(session.input_world, session.output_world), PF_Err_NONE);
    EXPECT_EQ(session.host.largest_refused_request(), 0u);
}

}  // namespace
