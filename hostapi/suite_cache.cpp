// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "hostapi/suite_cache.h"

#include "hostapi/pf_types.h"

namespace {

struct SuiteName {
    const char* name;
    int32_t version;
};

// Indexed by SuiteSlot.
constexpr SuiteName kSuites[] = {
    {kPFANSISuite, kPFANSISuiteVersion1},
    {kAEGPUtilitySuite, kAEGPUtilitySuiteVersion7},
    {kAEGPPFInterfaceSuite, kAEGPPFInterfaceSuiteVersion1},
    {kAEGPStreamSuite, kAEGPStreamSuiteVersion7},
    {kAEGPDynamicStreamSuite, kAEGPDynamicStreamSuiteVersion3},
    {kAEGPEffectSuite, kAEGPEffectSuiteVersion3},
    {kPFHandleSuite, kPFHandleSuiteVersion2},
};
static_assert(sizeof(kSuites) / sizeof(kSuites[0]) == static_cast<int>(SuiteSlot::COUNT));

}  // namespace

SuiteCache::SuiteCache(SPBasicSuite* basic_suite) : basic(basic_suite) {
    if (basic == nullptr) {
        throw PF_Err{PF_Err_BAD_CALLBACK_PARAM};
    }
}

SuiteCache::~SuiteCache() {
    for (int i = 0; i < static_cast<int>(SuiteSlot::COUNT); ++i) {
        if (slots[i] != nullptr) {
            basic->ReleaseSuite(kSuites[i].name, kSuites[i].version);
        }
    }
}

const void* SuiteCache::acquire(SuiteSlot slot) {
    const int i = static_cast<int>(slot);
    if (slots[i] == nullptr) {
        const void* suite = nullptr;
        const SPErr err = basic->AcquireSuite(kSuites[i].name, kSuites[i].version, &suite);
        if (err != kSPNoError || suite == nullptr) {
            throw PF_Err{PF_Err_BAD_CALLBACK_PARAM};
        }
        slots[i] = suite;
    }
    return slots[i];
}

const PF_ANSISuite1& SuiteCache::ansi() {
    return *static_cast<const PF_ANSISuite1*>(acquire(SuiteSlot::ANSI));
}
const AEGP_UtilitySuite7& SuiteCache::utility() {
    return *static_cast<const AEGP_UtilitySuite7*>(acquire(SuiteSlot::UTILITY));
}
const AEGP_PFInterfaceSuite1& SuiteCache::pf_interface() {
    return *static_cast<const AEGP_PFInterfaceSuite1*>(acquire(SuiteSlot::PF_INTERFACE));
}
const AEGP_StreamSuite7& SuiteCache::stream() {
    return *static_cast<const AEGP_StreamSuite7*>(acquire(SuiteSlot::STREAM));
}
const AEGP_DynamicStreamSuite3& SuiteCache::dynamic_stream() {
    return *static_cast<const AEGP_DynamicStreamSuite3*>(acquire(SuiteSlot::DYNAMIC_STREAM));
}
const AEGP_EffectSuite3& SuiteCache::effect() {
    return *static_cast<const AEGP_EffectSuite3*>(acquire(SuiteSlot::EFFECT));
}
const PF_HandleSuite2& SuiteCache::handle() {
    return *static_cast<const PF_HandleSuite2*>(acquire(SuiteSlot::HANDLE));
}
