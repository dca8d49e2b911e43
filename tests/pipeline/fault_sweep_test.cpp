// Fails every host call a full render makes, one at a time and in each way
// the host can fail, and checks the code returned, that nothing is left
// allocated or checked out, and that the output is whole.
#include <gtest/gtest.h>

#include <vector>

#include "host/entry_point.h"
#include "host/param_indices.h"
#include "minihost/minihost.h"
#include "support/frames.h"
#include "support/render_setup.h"

namespace {

using minihost::Call;
using minihost::FailMode;
using minihost::World;
using minihost::make_world;
using testframes::Look;

constexpr int kWidth = 36, kHeight = 28;
constexpr PF_Err kInjected = 77;

struct Outcome {
    PF_Err err;
    World out;
    minihost::Counters counters;
};

bool untouched(const World& out) {
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth * out.pixel_bytes(); ++x)
            if (static_cast<const uint8_t*>(out.world.data)[static_cast<int64_t>(y) * out.world.rowbytes + x] != 0x3C)
                return false;
    return true;
}

Outcome render_once(Look look, int depth, const World& in, const World* layer, Call fail_call, int fail_at,
                    FailMode mode, int64_t* count_of_kind) {
    minihost::Host host;
    testframes::prepare_host(host, kWidth, kHeight, look);
    host.set_layer(PARAM_NOISE_LAYER, layer);
    Outcome o{0, make_world(depth, kWidth, kHeight, 8), {}};
    // A pattern that neither the input nor a render produces.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth * o.out.pixel_bytes(); ++x)
            static_cast<uint8_t*>(o.out.world.data)[static_cast<int64_t>(y) * o.out.world.rowbytes + x] = 0x3C;
    World input = make_world(depth, kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth * input.pixel_bytes(); ++x)
            static_cast<uint8_t*>(input.world.data)[static_cast<int64_t>(y) * input.world.rowbytes + x] =
                static_cast<const uint8_t*>(in.world.data)[static_cast<int64_t>(y) * in.world.rowbytes + x];
    if (fail_at > 0) host.fail_nth(fail_call, fail_at, mode, kInjected);
    o.err = host.smart_render(input, o.out, depth);
    o.counters = host.counters();
    if (count_of_kind != nullptr) *count_of_kind = host.call_count(fail_call);
    return o;
}

TEST(FaultSweep, EveryHostCallFailingInEachWay) {
    // Calls whose failure the effect can observe. Unlock, dispose and the
    // suite release return nothing the effect could act on.
    const Call kinds[] = {Call::ACQUIRE_SUITE,  Call::NEW_HANDLE,           Call::LOCK_HANDLE,
                          Call::CHECKOUT_PARAM, Call::CHECKIN_PARAM,        Call::COPY_WORLD,
                          Call::CHECKOUT_LAYER_PIXELS, Call::CHECKOUT_OUTPUT};
    int runs = 0;
    for (Look look : {Look::ZOOM_ALL_FEATURES, Look::ROTATION_WITH_NOISE_LAYER}) {
        for (int depth : {8, 16, 32}) {
            World in = make_world(depth, kWidth, kHeight);
            testframes::fill_shapes(in);
            World layer = make_world(depth, kWidth, kHeight);
            testframes::fill_shapes(layer);
            const Outcome full = render_once(look, depth, in, &layer, Call::COUNT, 0, FailMode::ERROR_CODE, nullptr);
            ASSERT_EQ(full.err, PF_Err_NONE);
            ASSERT_TRUE(full.counters.all_zero());
            for (Call kind : kinds) {
                int64_t count = 0;
                render_once(look, depth, in, &layer, kind, 0, FailMode::ERROR_CODE, &count);
                // Calls that hand something out can also fail by handing out nothing.
                const bool can_be_null = kind == Call::ACQUIRE_SUITE || kind == Call::NEW_HANDLE ||
                                         kind == Call::LOCK_HANDLE || kind == Call::CHECKOUT_LAYER_PIXELS ||
                                         kind == Call::CHECKOUT_OUTPUT;
                std::vector<FailMode> modes{FailMode::ERROR_CODE};
                if (can_be_null) modes.push_back(FailMode::NULL_RESULT);
                for (int n = 1; n <= count; ++n) {
                    for (FailMode mode : modes) {
                        const Outcome o = render_once(look, depth, in, &layer, kind, n, mode, nullptr);
                        ++runs;
                        SCOPED_TRACE(::testing::Message() << minihost::call_name(kind) << " #" << n << " mode "
                                                          << static_cast<int>(mode) << " depth " << depth);
                        const bool suite_refused = kind == Call::ACQUIRE_SUITE;
                        const bool memory_refused = kind == Call::NEW_HANDLE || kind == Call::LOCK_HANDLE;
                        if (suite_refused) {
                            EXPECT_EQ(o.err, PF_Err_INTERNAL_STRUCT_DAMAGED);
                        } else if (memory_refused) {
                            EXPECT_EQ(o.err, PF_Err_OUT_OF_MEMORY);
                        } else if (mode == FailMode::ERROR_CODE) {
                            // A refused Noise Layer check-in at the end of a render is not reported.
                            EXPECT_TRUE(o.err == kInjected || o.err == PF_Err_NONE);
                        } else {
                            EXPECT_EQ(o.err, PF_Err_BAD_CALLBACK_PARAM);  // a world handed out as null
                        }
                        // A check-in the host refused stays the host's; everything else is back.
                        minihost::Counters c = o.counters;
                        if (kind == Call::CHECKIN_PARAM && mode == FailMode::ERROR_CODE) c.checked_out_params = 0;
                        EXPECT_TRUE(c.all_zero());
                        // The full render, the copy of the input, or untouched.
                        EXPECT_TRUE(testframes::same_pixels(o.out, full.out) ||
                                    testframes::same_pixels(o.out, in) || untouched(o.out));
                        if (o.err == PF_Err_NONE) EXPECT_TRUE(testframes::same_pixels(o.out, full.out));
                        EXPECT_TRUE(o.out.padding_intact());
                    }
                }
            }
        }
    }
    EXPECT_GT(runs, 100);
}

}  // namespace
