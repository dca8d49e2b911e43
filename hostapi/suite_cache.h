// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// Acquires host suites by name and version on first use and releases every
// acquired suite once when the cache goes out of scope, also while an
// exception unwinds. A missing basic suite or a refused acquire throws the
// integer PF_Err_BAD_CALLBACK_PARAM, which the entry point turns into 512.
#pragma once

#include "hostapi/pf_suites.h"

enum class SuiteSlot : int {
    ANSI,
    UTILITY,
    PF_INTERFACE,
    STREAM,
    DYNAMIC_STREAM,
    EFFECT,
    HANDLE,
    COUNT,
};

struct SuiteCache {
    explicit SuiteCache(SPBasicSuite* basic);
    ~SuiteCache();
    SuiteCache(const SuiteCache&) = delete;
    SuiteCache& operator=(const SuiteCache&) = delete;

    const PF_ANSISuite1& ansi();
    const AEGP_UtilitySuite7& utility();
    const AEGP_PFInterfaceSuite1& pf_interface();
    const AEGP_StreamSuite7& stream();
    const AEGP_DynamicStreamSuite3& dynamic_stream();
    const AEGP_EffectSuite3& effect();
    const PF_HandleSuite2& handle();

    SPBasicSuite* basic;
    const void* slots[static_cast<int>(SuiteSlot::COUNT)] = {};

private:
    const void* acquire(SuiteSlot slot);
};
