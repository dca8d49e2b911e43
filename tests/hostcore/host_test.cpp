// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// The host core and its test layer: suites, handles, parameters from the
// declarations, world copy, planned failures and the command drivers.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "host/entry_point.h"
#include "hostcore/large_pages.h"
#include "hostapi/param_indices.h"
#include "testhost/test_host.h"

using hostcore::Call;
using hostcore::FailMode;
using Host = testhost::TestHost;

namespace {

template <typename Suite>
const Suite* acquire(Host& host, const char* name, int32_t version, SPErr* err = nullptr) {
    const void* suite = reinterpret_cast<const void*>(0x1);
    const SPErr e = host.basic_suite.AcquireSuite(name, version, &suite);
    if (err != nullptr) {
        *err = e;
    }
    return static_cast<const Suite*>(suite);
}

TEST(HostSuites, AcquireMatchesNameAndVersionAndCountsUntilReleased) {
    Host host;
    struct Case {
        const char* name;
        int32_t version;
        bool known;
    };
    const Case cases[] = {
        {kPFANSISuite, 1, true},          {kAEGPUtilitySuite, 7, true},
        {kAEGPPFInterfaceSuite, 1, true}, {kAEGPStreamSuite, 7, true},
        {kAEGPDynamicStreamSuite, 3, true}, {kAEGPEffectSuite, 3, true},
        {kPFHandleSuite, 2, true},        {kPFHandleSuite, 1, false},
        {"No Such Suite", 1, false},
    };
    int64_t held = 0;
    for (const Case& c : cases) {
        SPErr err = 0;
        const void* suite = acquire<void>(host, c.name, c.version, &err);
        EXPECT_EQ(err, c.known ? 0 : 1) << c.name;
        EXPECT_EQ(suite != nullptr, c.known) << c.name;
        held += c.known ? 1 : 0;
        EXPECT_EQ(host.counters().acquired_suites, held);
    }
    for (const Case& c : cases) {
        if (c.known) {
            EXPECT_EQ(host.basic_suite.ReleaseSuite(c.name, c.version), 0);
        }
    }
    EXPECT_TRUE(host.clean());
    EXPECT_EQ(host.call_count(Call::ACQUIRE_SUITE), 9);
    ASSERT_EQ(host.calls.size(), 16u);
    EXPECT_EQ(host.calls[0].text, kPFANSISuite);
    EXPECT_EQ(host.calls[0].arg, 1);
}

TEST(HostSuites, ReleasingASuiteNotHeldIsABadCall) {
    Host host;
    EXPECT_NE(host.basic_suite.ReleaseSuite(kPFHandleSuite, 2), 0);
    EXPECT_EQ(host.counters().bad_calls, 1);
}

TEST(HostFaults, FailNthCountsFromNowAndChangesNoCounter) {
    Host host;
    ASSERT_NE(acquire<void>(host, kPFHandleSuite, 2), nullptr);  // call 1, before the plan
    host.fail_nth(Call::ACQUIRE_SUITE, 2, FailMode::ERROR_CODE, 77);
    host.fail_nth(Call::ACQUIRE_SUITE, 3, FailMode::NULL_RESULT);
    SPErr err = -1;
    EXPECT_NE(acquire<void>(host, kPFHandleSuite, 2, &err), nullptr);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(acquire<void>(host, kPFHandleSuite, 2, &err), nullptr);
    EXPECT_EQ(err, 77);
    EXPECT_EQ(acquire<void>(host, kPFHandleSuite, 2, &err), nullptr);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(host.counters().acquired_suites, 2);
    EXPECT_EQ(host.calls[2].result, 77);
    host.basic_suite.ReleaseSuite(kPFHandleSuite, 2);
    host.basic_suite.ReleaseSuite(kPFHandleSuite, 2);
    EXPECT_TRUE(host.clean());
}

TEST(HostHandles, NewLockUnlockDisposeAreCounted) {
    Host host;
    const auto* handles = acquire<PF_HandleSuite2>(host, kPFHandleSuite, 2);
    for (uint64_t size : {uint64_t{0}, uint64_t{1}, uint64_t{4096}}) {
        PF_Handle h = handles->host_new_handle(size);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(host.counters().live_handles, 1);
        auto* data = static_cast<uint8_t*>(handles->host_lock_handle(h));
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data, *h);
        EXPECT_EQ(host.counters().locked_handles, 1);
        if (size > 0) {
            EXPECT_EQ(data[size - 1], 0xCD);  // fresh memory is not conveniently zero
            std::memset(data, 0, size);
        }
        handles->host_unlock_handle(h);
        handles->host_dispose_handle(h);
    }
    host.max_handle_bytes = 100;
    EXPECT_EQ(handles->host_new_handle(101), nullptr);
    EXPECT_EQ(handles->host_new_handle(uint64_t{1} << 62), nullptr);
    host.fail_nth(Call::LOCK_HANDLE, 1, FailMode::ERROR_CODE);
    PF_Handle h = handles->host_new_handle(8);
    EXPECT_EQ(handles->host_lock_handle(h), nullptr);
    EXPECT_EQ(host.counters().locked_handles, 0);
    handles->host_dispose_handle(h);
    host.basic_suite.ReleaseSuite(kPFHandleSuite, 2);
    EXPECT_TRUE(host.clean());
}

TEST(HostHandles, AMemoryCapCountsTheHandlesHeldAndKeepsTheLargestRefusal) {
    Host host;
    const auto* handles = acquire<PF_HandleSuite2>(host, kPFHandleSuite, 2);
    host.max_total_handle_bytes = 1000;
    PF_Handle a = handles->host_new_handle(600);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(handles->host_new_handle(500), nullptr);  // 1100 held would pass the cap
    EXPECT_EQ(handles->host_new_handle(uint64_t{1} << 63), nullptr);
    EXPECT_EQ(host.largest_refused_request(), uint64_t{1} << 63);
    PF_Handle b = handles->host_new_handle(400);  // exactly at the cap
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(host.live_handle_bytes(), 1000u);
    handles->host_dispose_handle(a);
    PF_Handle c = handles->host_new_handle(500);  // room again once given back
    EXPECT_NE(c, nullptr);
    handles->host_dispose_handle(b);
    handles->host_dispose_handle(c);
    EXPECT_EQ(host.live_handle_bytes(), 0u);
    host.basic_suite.ReleaseSuite(kPFHandleSuite, 2);
    EXPECT_TRUE(host.clean());
}

// Large blocks given back are kept for the next request of their size
// until a host that renders now and then gives them all back.
TEST(HostHandles, KeptLargeBlocksAreReusedUntilGivenBack) {
    hostcore::release_kept_blocks();
    const size_t size = size_t{6} << 20;
    uint8_t* a = hostcore::allocate_bytes(size);
    ASSERT_NE(a, nullptr);
    hostcore::release_bytes(a);
#if defined(__linux__)
    EXPECT_GE(hostcore::kept_block_bytes(), size);
    uint8_t* b = hostcore::allocate_bytes(size);
    EXPECT_EQ(b, a);
    EXPECT_EQ(hostcore::kept_block_bytes(), 0u);
    hostcore::release_bytes(b);
#endif
    hostcore::release_kept_blocks();
    EXPECT_EQ(hostcore::kept_block_bytes(), 0u);
}

TEST(HostHandles, UnlockWithoutLockAndDoubleDisposeAreBadCalls) {
    Host host;
    const auto* handles = acquire<PF_HandleSuite2>(host, kPFHandleSuite, 2);
    PF_Handle h = handles->host_new_handle(8);
    handles->host_unlock_handle(h);
    handles->host_dispose_handle(h);
    handles->host_dispose_handle(h);
    host.basic_suite.ReleaseSuite(kPFHandleSuite, 2);
    EXPECT_EQ(host.counters().bad_calls, 2);
    EXPECT_EQ(host.counters().live_handles, 0);
}

TEST(HostParams, CheckoutTokensCountCheckedOutRecords) {
    Host host;
    host.entry = entryPointFunc;
    host.set_frame(200, 100);
    host.set_default_params();
    PF_ParamDef a{};
    PF_ParamDef b{};
    ASSERT_EQ(host.in_data.inter.checkout_param(host.in_data.effect_ref, PARAM_CENTER, 0, 1, 24, &a), 0);
    ASSERT_EQ(host.in_data.inter.checkout_param(host.in_data.effect_ref, PARAM_QUALITY, 0, 1, 24, &b), 0);
    EXPECT_EQ(a.u.td.x_value, 100 << 16);
    EXPECT_EQ(a.u.td.y_value, 50 << 16);
    EXPECT_EQ(b.u.fs_d.value, 5.0);
    EXPECT_NE(a.unused, 0);
    EXPECT_NE(a.unused, b.unused);
    EXPECT_EQ(host.counters().checked_out_params, 2);

    PF_ParamDef never{};  // a record whose check-out was skipped
    EXPECT_EQ(host.in_data.inter.checkin_param(host.in_data.effect_ref, &never), 0);
    EXPECT_EQ(host.in_data.inter.checkin_param(host.in_data.effect_ref, &a), 0);
    EXPECT_EQ(host.in_data.inter.checkin_param(host.in_data.effect_ref, &b), 0);
    EXPECT_TRUE(host.clean());
    EXPECT_EQ(host.in_data.inter.checkin_param(host.in_data.effect_ref, &b), 0);
    EXPECT_EQ(host.counters().bad_calls, 1);  // checked in twice
    EXPECT_EQ(host.calls[0].text, "time=0 step=1 scale=24");
}

TEST(HostParams, NoiseLayerCheckoutCarriesTheSetWorldOrNone) {
    Host host;
    host.entry = entryPointFunc;
    host.set_default_params();
    hostcore::World layer = hostcore::make_world(16, 5, 4);
    PF_ParamDef p{};
    host.in_data.inter.checkout_param(&host, PARAM_NOISE_LAYER, 0, 1, 24, &p);
    EXPECT_EQ(p.u.ld.data, nullptr);
    host.in_data.inter.checkin_param(&host, &p);
    host.set_layer(PARAM_NOISE_LAYER, &layer);
    host.in_data.inter.checkout_param(&host, PARAM_NOISE_LAYER, 0, 1, 24, &p);
    EXPECT_EQ(p.u.ld.data, layer.world.data);
    EXPECT_EQ(p.u.ld.width, 5);
    host.in_data.inter.checkin_param(&host, &p);
    EXPECT_TRUE(host.clean());
}

TEST(HostParams, DefaultsAndSettersUseHostEncodings) {
    Host host;
    host.entry = entryPointFunc;
    host.set_frame(101, 51);
    host.set_default_params();
    EXPECT_EQ(host.params[PARAM_CENTER].u.td.x_value, 50 * 65536 + 32768);
    EXPECT_EQ(host.params[PARAM_CENTER].u.td.y_value, 25 * 65536 + 32768);
    EXPECT_EQ(host.params[PARAM_BLUR_TYPE].u.pd.value, 1);
    EXPECT_EQ(host.params[PARAM_REPEAT_BORDER].u.bd.value, 1);
    EXPECT_EQ(host.params[PARAM_REPEAT_BORDER].uu.id, 26);
    EXPECT_EQ(host.params[PARAM_ELLIPSE_GROUP].uu.id, 11);
    EXPECT_EQ(host.params[PARAM_NOISE_SEED].u.sd.value, 1);
    EXPECT_EQ(host.params[PARAM_NOISE_THICKNESS].u.fs_d.value, 10.0);
    EXPECT_EQ(host.params[PARAM_BRIGHTNESS_GAIN].param_type, PF_Param_FLOAT_SLIDER);
    EXPECT_EQ(host.params[PARAM_NOISE_GROUP_END].param_type, PF_Param_GROUP_END);
    host.set_angle(PARAM_ELLIPSE_ANGLE, -12.5);
    EXPECT_EQ(host.params[PARAM_ELLIPSE_ANGLE].u.ad.value, -819200);
    host.set_fixed_percent(PARAM_SIZE_VARIATION, 0.9);
    EXPECT_EQ(host.params[PARAM_SIZE_VARIATION].u.fd.value, 58982);  // 0.9 × 65536 rounded
}

TEST(HostUtils, CopyWorldCopiesPixelsAndKeepsPadding) {
    Host host;
    for (int depth : {8, 16, 32}) {
        hostcore::World src = hostcore::make_world(depth, 3, 2, 5);
        hostcore::World dst = hostcore::make_world(depth, 3, 2, 7);
        for (int i = 0; i < src.world.rowbytes * 2; ++i) {
            if (i % src.world.rowbytes < 3 * src.pixel_bytes()) {
                src.storage[static_cast<size_t>(i)] = static_cast<uint8_t>(i + 1);
            }
        }
        ASSERT_EQ(host.utils.copy(&host, &src.world, &dst.world, nullptr, nullptr), 0);
        for (int y = 0; y < 2; ++y) {
            EXPECT_EQ(std::memcmp(static_cast<uint8_t*>(src.world.data) + y * src.world.rowbytes,
                                  static_cast<uint8_t*>(dst.world.data) + y * dst.world.rowbytes,
                                  static_cast<size_t>(3 * src.pixel_bytes())),
                      0);
        }
        EXPECT_TRUE(dst.padding_intact());
    }
    hostcore::World a = hostcore::make_world(8, 2, 2);
    hostcore::World b = hostcore::make_world(16, 2, 2);
    EXPECT_NE(host.utils.copy(&host, &a.world, &b.world, nullptr, nullptr), 0);
    EXPECT_EQ(host.counters().bad_calls, 1);
}

TEST(HostUtils, SprintfFormatsAndStrcpyCopies) {
    Host host;
    const auto* ansi = acquire<PF_ANSISuite1>(host, kPFANSISuite, 1);
    char buffer[256];
    EXPECT_EQ(ansi->sprintf(buffer, "%s v%d.%d", "X", 1, 2), 6);
    EXPECT_EQ(host.last_sprintf, "X v1.2");
    host.basic_suite.ReleaseSuite(kPFANSISuite, 1);
    char name[32];
    EXPECT_EQ(host.utils.ansi.strcpy(name, "Center"), name);
    EXPECT_STREQ(name, "Center");
    EXPECT_TRUE(host.clean());
}

TEST(HostAegp, StreamFlagsEffectAndStreamReferences) {
    Host host;
    host.entry = entryPointFunc;
    host.set_default_params();
    const auto* pfi = acquire<AEGP_PFInterfaceSuite1>(host, kAEGPPFInterfaceSuite, 1);
    const auto* streams = acquire<AEGP_StreamSuite7>(host, kAEGPStreamSuite, 7);
    const auto* dyn = acquire<AEGP_DynamicStreamSuite3>(host, kAEGPDynamicStreamSuite, 3);
    const auto* effects = acquire<AEGP_EffectSuite3>(host, kAEGPEffectSuite, 3);
    AEGP_LayerH layer = nullptr;
    EXPECT_EQ(pfi->AEGP_GetEffectLayer(&host, &layer), 0);
    EXPECT_NE(layer, nullptr);
    host.effect_on_layer = false;
    EXPECT_EQ(pfi->AEGP_GetEffectLayer(&host, &layer), 0);
    EXPECT_EQ(layer, nullptr);
    AEGP_EffectRefH effect = nullptr;
    ASSERT_EQ(pfi->AEGP_GetNewEffectForEffect(42, &host, &effect), 0);
    AEGP_StreamRefH stream = nullptr;
    ASSERT_EQ(streams->AEGP_GetNewEffectStreamByIndex(42, effect, PARAM_NOISE_SEED, &stream), 0);
    EXPECT_EQ(host.counters().live_streams, 1);
    EXPECT_EQ(dyn->AEGP_SetDynamicStreamFlag(stream, AEGP_DynStreamFlag_HIDDEN, 0, 1), 0);
    EXPECT_TRUE(host.stream_hidden.at(PARAM_NOISE_SEED));
    EXPECT_EQ(host.calls.back().text, "flag=2 undoable=0 set=1");
    EXPECT_EQ(host.calls.back().arg, PARAM_NOISE_SEED);
    EXPECT_EQ(streams->AEGP_DisposeStream(stream), 0);
    EXPECT_EQ(effects->AEGP_DisposeEffect(effect), 0);
    host.basic_suite.ReleaseSuite(kAEGPPFInterfaceSuite, 1);
    host.basic_suite.ReleaseSuite(kAEGPStreamSuite, 7);
    host.basic_suite.ReleaseSuite(kAEGPDynamicStreamSuite, 3);
    host.basic_suite.ReleaseSuite(kAEGPEffectSuite, 3);
    EXPECT_TRUE(host.clean());
}

// Several hosts at once: the one that sends a command serves its calls;
// outside commands the newest live host does, whichever went before it.
TEST(HostCommands, TheSendingHostServesAndALiveOneServesAfterAnyIsGone) {
    auto older = std::make_unique<Host>();
    auto newer = std::make_unique<Host>();
    older->entry = entryPointFunc;
    EXPECT_EQ(older->global_setup(), PF_Err_NONE);
    EXPECT_GT(older->call_count(Call::ACQUIRE_SUITE), 0);
    EXPECT_EQ(newer->call_count(Call::ACQUIRE_SUITE), 0);

    acquire<void>(*newer, kPFHandleSuite, 2);
    EXPECT_EQ(newer->counters().acquired_suites, 1);
    newer->basic_suite.ReleaseSuite(kPFHandleSuite, 2);
    newer.reset();
    acquire<void>(*older, kPFHandleSuite, 2);  // served by the older host now
    EXPECT_EQ(older->counters().acquired_suites, 1);
    older->basic_suite.ReleaseSuite(kPFHandleSuite, 2);
    EXPECT_TRUE(older->clean());

    // Gone in the order they came: no host is left to serve.
    auto first = std::make_unique<Host>();
    auto second = std::make_unique<Host>();
    first.reset();
    EXPECT_EQ(hostcore::current_host(), second.get());
    second.reset();
    older.reset();
    EXPECT_EQ(hostcore::current_host(), nullptr);
}

// Parameter setup tells the host what the effect declares; the values a
// host holds for an instance stay as they are until it resets them.
TEST(HostCommands, ParameterSetupLeavesTheValuesAlone) {
    Host host;
    host.entry = entryPointFunc;
    host.set_default_params();
    host.set_slider(PARAM_OUTER_STRENGTH, 321);
    ASSERT_EQ(host.params_setup(), PF_Err_NONE);
    EXPECT_EQ(host.declared.size(), static_cast<size_t>(PARAM_COUNT - 1));
    EXPECT_EQ(host.params[PARAM_OUTER_STRENGTH].u.sd.value, 321);
    host.reset_params();
    EXPECT_EQ(host.params[PARAM_OUTER_STRENGTH].u.sd.value, 0);
}

// An effect that checks out both smart-render worlds and copies input to output.
PF_Err copying_effect(PF_Cmd cmd, PF_InData* in_data, PF_OutData*, PF_ParamDef**, PF_LayerDef*,
                      void* extra) {
    if (cmd != PF_Cmd_SMART_RENDER) {
        return PF_Err_NONE;
    }
    auto* smart = static_cast<PF_SmartRenderExtra*>(extra);
    PF_EffectWorld* input = nullptr;
    PF_EffectWorld* output = nullptr;
    PF_Err err = smart->cb->checkout_layer_pixels(in_data->effect_ref, 0, &input);
    if (err == PF_Err_NONE) {
        err = smart->cb->checkout_output(in_data->effect_ref, &output);
    }
    if (err == PF_Err_NONE) {
        err = in_data->utils->copy(in_data->effect_ref, input, output, nullptr, nullptr);
    }
    return err;
}

TEST(HostCommands, DriversNeedAnEntryAndHandOutTheSmartWorlds) {
    Host host;
    EXPECT_EQ(host.about(), PF_Err_INVALID_CALLBACK);
    hostcore::World in = hostcore::make_world(32, 2, 2, 4);
    hostcore::World out = hostcore::make_world(32, 2, 2, 4);
    EXPECT_EQ(host.smart_render(in, out, 32), PF_Err_INVALID_CALLBACK);
    in.at<PF_PixelFloat>(1, 1).red = 0.25f;
    host.entry = copying_effect;
    EXPECT_EQ(host.smart_render(in, out, 32), PF_Err_NONE);
    EXPECT_EQ(out.at<PF_PixelFloat>(1, 1).red, 0.25f);
    EXPECT_EQ(host.smart_input, nullptr);
    host.fail_nth(Call::CHECKOUT_OUTPUT, 1, FailMode::ERROR_CODE, 9);
    EXPECT_EQ(host.smart_render(in, out, 32), 9);
    EXPECT_TRUE(host.clean());
}

}  // namespace
