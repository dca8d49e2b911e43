// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// The basic suite and the named suites it hands out: ANSI, utility, PF
// interface, stream, dynamic stream and effect (the handle suite lives in
// handles.cpp). A suite stays acquired until it is released as often.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "hostcore/host_state.h"

namespace hostcore::detail {

namespace {

constexpr SPErr kSuiteNotFound = 1;
constexpr int kSprintfCap = PF_MAX_EFFECT_MSG_LEN + 1;

// The one layer every effect instance sits on while `effect_on_layer` holds.
char g_layer_token;

std::string suite_key(const char* name, int32_t version) {
    return std::string(name) + "/" + std::to_string(version);
}

A_long ansi_sprintf(A_char* buffer, const A_char* format, ...) {
    Host* host = current_host();
    if (host == nullptr) {
        return 0;
    }
    const CallFailure outcome = begin_call(*host, Call::ANSI_SPRINTF);
    if (outcome.fail) {
        // A number-returning call: the code itself in ERROR_CODE mode, 0 otherwise.
        const A_long result = outcome.error();
        end_call(*host, Call::ANSI_SPRINTF, 0, no_text, result);
        return result;
    }
    std::va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(buffer, kSprintfCap, format, args);
    va_end(args);
    host->last_sprintf = buffer;
    end_call(*host, Call::ANSI_SPRINTF, written, [&] { return host->last_sprintf; }, written);
    return written;
}

A_Err register_with_aegp(AEGP_GlobalRefcon, const A_char* plugin_name, AEGP_PluginID* plugin_id) {
    Host* host = current_host();
    if (host == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    const CallFailure outcome = begin_call(*host, Call::REGISTER_WITH_AEGP);
    bool misuse = false;
    A_Err result = PF_Err_NONE;
    if (outcome.fail) {
        // An error leaves the id as it was; a null result writes id 0.
        if (outcome.mode == FailMode::NULL_RESULT && plugin_id != nullptr) {
            *plugin_id = 0;
        }
        result = outcome.error();
    } else if (plugin_id == nullptr) {
        misuse = true;
        result = PF_Err_BAD_CALLBACK_PARAM;
    } else {
        *plugin_id = host->plugin_id_to_assign;
    }
    end_call(*host, Call::REGISTER_WITH_AEGP, plugin_id != nullptr ? *plugin_id : 0, [&] { return std::string(plugin_name != nullptr ? plugin_name : ""); }, result, misuse);
    return result;
}

A_Err get_effect_layer(PF_ProgPtr effect_ref, AEGP_LayerH* layer) {
    Host* host = current_host();
    if (host == nullptr || layer == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    const CallFailure outcome = begin_call(*host, Call::GET_EFFECT_LAYER);
    bool misuse = false;
    *layer = nullptr;
    A_Err result = PF_Err_NONE;
    if (outcome.fail) {
        result = outcome.error();
    } else if (!is_host(*host, effect_ref)) {
        misuse = true;
        result = PF_Err_BAD_CALLBACK_PARAM;
    } else if (host->effect_on_layer) {
        *layer = reinterpret_cast<AEGP_LayerH>(&g_layer_token);
    }
    end_call(*host, Call::GET_EFFECT_LAYER, *layer != nullptr ? 1 : 0, no_text, result, misuse);
    return result;
}

A_Err get_new_effect_for_effect(AEGP_PluginID plugin_id, PF_ProgPtr effect_ref,
                                AEGP_EffectRefH* effect) {
    Host* host = current_host();
    if (host == nullptr || effect == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    const CallFailure outcome = begin_call(*host, Call::GET_NEW_EFFECT_FOR_EFFECT);
    bool misuse = false;
    *effect = nullptr;
    A_Err result = PF_Err_NONE;
    if (outcome.fail) {
        result = outcome.error();
    } else if (!is_host(*host, effect_ref)) {
        misuse = true;
        result = PF_Err_BAD_CALLBACK_PARAM;
    } else {
        auto cell = std::make_unique<EffectCell>();
        cell->plugin_id = plugin_id;
        *effect = reinterpret_cast<AEGP_EffectRefH>(cell.get());
        host->state->effects.emplace(*effect, std::move(cell));
    }
    end_call(*host, Call::GET_NEW_EFFECT_FOR_EFFECT, plugin_id, no_text, result, misuse);
    return result;
}

A_Err dispose_effect(AEGP_EffectRefH effect) {
    Host* host = current_host();
    if (host == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    const CallFailure outcome = begin_call(*host, Call::DISPOSE_EFFECT);
    bool misuse = false;
    auto& effects = host->state->effects;
    const auto it = effects.find(effect);
    A_Err result = PF_Err_NONE;
    if (outcome.fail) {
        result = outcome.error();
    } else if (it == effects.end()) {
        misuse = true;
        result = PF_Err_BAD_CALLBACK_PARAM;
    } else {
        effects.erase(it);
    }
    end_call(*host, Call::DISPOSE_EFFECT, 0, no_text, result, misuse);
    return result;
}

A_Err get_new_effect_stream_by_index(AEGP_PluginID plugin_id, AEGP_EffectRefH effect,
                                     PF_ParamIndex param_index, AEGP_StreamRefH* stream) {
    Host* host = current_host();
    if (host == nullptr || stream == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    const CallFailure outcome = begin_call(*host, Call::GET_NEW_EFFECT_STREAM_BY_INDEX);
    bool misuse = false;
    *stream = nullptr;
    A_Err result = PF_Err_NONE;
    if (outcome.fail) {
        result = outcome.error();
    } else if (host->state->effects.count(effect) == 0) {
        misuse = true;
        result = PF_Err_BAD_CALLBACK_PARAM;
    } else if (param_index < 0 || static_cast<size_t>(param_index) >= host->params.size()) {
        result = PF_Err_INVALID_INDEX;
    } else {
        auto cell = std::make_unique<StreamCell>();
        cell->index = param_index;
        *stream = reinterpret_cast<AEGP_StreamRefH>(cell.get());
        host->state->streams.emplace(*stream, std::move(cell));
    }
    end_call(*host, Call::GET_NEW_EFFECT_STREAM_BY_INDEX, param_index, [&] { return "plugin=" + std::to_string(plugin_id); }, result, misuse);
    return result;
}

A_Err dispose_stream(AEGP_StreamRefH stream) {
    Host* host = current_host();
    if (host == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    const CallFailure outcome = begin_call(*host, Call::DISPOSE_STREAM);
    bool misuse = false;
    auto& streams = host->state->streams;
    const auto it = streams.find(stream);
    const int64_t index = it != streams.end() ? it->second->index : -1;
    A_Err result = PF_Err_NONE;
    if (outcome.fail) {
        result = outcome.error();
    } else if (it == streams.end()) {
        misuse = true;
        result = PF_Err_BAD_CALLBACK_PARAM;
    } else {
        streams.erase(it);
    }
    end_call(*host, Call::DISPOSE_STREAM, index, no_text, result, misuse);
    return result;
}

A_Err set_dynamic_stream_flag(AEGP_StreamRefH stream, AEGP_DynStreamFlags flag,
                              A_Boolean undoable, A_Boolean set) {
    Host* host = current_host();
    if (host == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    const CallFailure outcome = begin_call(*host, Call::SET_DYNAMIC_STREAM_FLAG);
    bool misuse = false;
    const auto it = host->state->streams.find(stream);
    const int64_t index = it != host->state->streams.end() ? it->second->index : -1;
    A_Err result = PF_Err_NONE;
    if (outcome.fail) {
        result = outcome.error();
    } else if (index < 0) {
        misuse = true;
        result = PF_Err_BAD_CALLBACK_PARAM;
    } else if (flag == AEGP_DynStreamFlag_HIDDEN) {
        host->stream_hidden[static_cast<int>(index)] = set != 0;
    }
    end_call(*host, Call::SET_DYNAMIC_STREAM_FLAG, index, [&] {
        return "flag=" + std::to_string(flag) + " undoable=" + std::to_string(undoable) + " set=" + std::to_string(set);
    }, result, misuse);
    return result;
}

const PF_ANSISuite1 kAnsiSuite{ansi_sprintf};
const AEGP_UtilitySuite7 kUtilitySuite{register_with_aegp};
const AEGP_PFInterfaceSuite1 kPFInterfaceSuite{get_effect_layer, get_new_effect_for_effect};
const AEGP_StreamSuite7 kStreamSuite{get_new_effect_stream_by_index, dispose_stream};
const AEGP_DynamicStreamSuite3 kDynamicStreamSuite{set_dynamic_stream_flag};
const AEGP_EffectSuite3 kEffectSuite{dispose_effect};

}  // namespace

const void* find_suite(const std::string& name, int32_t version) {
    struct Entry {
        const char* name;
        int32_t version;
        const void* suite;
    };
    static const Entry kSuites[] = {
        {kPFANSISuite, kPFANSISuiteVersion1, &kAnsiSuite},
        {kAEGPUtilitySuite, kAEGPUtilitySuiteVersion7, &kUtilitySuite},
        {kAEGPPFInterfaceSuite, kAEGPPFInterfaceSuiteVersion1, &kPFInterfaceSuite},
        {kAEGPStreamSuite, kAEGPStreamSuiteVersion7, &kStreamSuite},
        {kAEGPDynamicStreamSuite, kAEGPDynamicStreamSuiteVersion3, &kDynamicStreamSuite},
        {kAEGPEffectSuite, kAEGPEffectSuiteVersion3, &kEffectSuite},
        {kPFHandleSuite, kPFHandleSuiteVersion2, &kHandleSuite},
    };
    for (const Entry& entry : kSuites) {
        if (name == entry.name && version == entry.version) {
            return entry.suite;
        }
    }
    return nullptr;
}

SPErr acquire_suite(const char* name, int32_t version, const void** suite) {
    Host* host = current_host();
    if (host == nullptr || suite == nullptr) {
        return kSuiteNotFound;
    }
    const CallFailure outcome = begin_call(*host, Call::ACQUIRE_SUITE);
    const void* found = name != nullptr ? find_suite(name, version) : nullptr;
    *suite = nullptr;
    SPErr result = kSPNoError;
    if (outcome.fail) {
        result = outcome.error();
    } else if (found == nullptr) {
        result = kSuiteNotFound;
    } else {
        *suite = found;
        ++host->state->suites_held[suite_key(name, version)];
    }
    end_call(*host, Call::ACQUIRE_SUITE, version, [&] { return std::string(name != nullptr ? name : ""); }, result);
    return result;
}

SPErr release_suite(const char* name, int32_t version) {
    Host* host = current_host();
    if (host == nullptr) {
        return kSuiteNotFound;
    }
    const CallFailure outcome = begin_call(*host, Call::RELEASE_SUITE);
    bool misuse = false;
    const auto it = name != nullptr ? host->state->suites_held.find(suite_key(name, version))
                                    : host->state->suites_held.end();
    SPErr result = kSPNoError;
    if (outcome.fail) {
        result = outcome.error();
    } else if (it == host->state->suites_held.end()) {
        misuse = true;
        result = kSuiteNotFound;
    } else {
        if (--it->second == 0) {
            host->state->suites_held.erase(it);
        }
    }
    end_call(*host, Call::RELEASE_SUITE, version, [&] { return std::string(name != nullptr ? name : ""); }, result, misuse);
    return result;
}

}  // namespace hostcore::detail
