// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// Callbacks the host passes in records rather than suites: parameter
// check-out, check-in and declaration, world copy, string copy, and the
// layer check-outs of the smart commands.
#include <algorithm>
#include <cstring>

#include "hostcore/host_state.h"

namespace hostcore::detail {

namespace {

std::string time_text(A_long what_time, A_long time_step, A_u_long time_scale) {
    return "time=" + std::to_string(what_time) + " step=" + std::to_string(time_step) +
           " scale=" + std::to_string(time_scale);
}

std::string rect_text(const PF_Rect& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// A rectangle of a world, or the whole world, cut to the world's bounds.
PF_Rect clipped(const PF_EffectWorld& world, const PF_Rect* rect) {
    PF_Rect r = rect != nullptr ? *rect : PF_Rect{0, 0, world.width, world.height};
    r.left = std::clamp(r.left, 0, world.width);
    r.right = std::clamp(r.right, r.left, world.width);
    r.top = std::clamp(r.top, 0, world.height);
    r.bottom = std::clamp(r.bottom, r.top, world.height);
    return r;
}

int pixel_bytes_of_depth(int depth) {
    return depth == 32   ? static_cast<int>(sizeof(PF_PixelFloat))
           : depth == 16 ? static_cast<int>(sizeof(PF_Pixel16))
                         : static_cast<int>(sizeof(PF_Pixel8));
}

// The value record of a parameter as checked out: its declaration and value,
// and for a layer parameter the chosen layer's world or none.
PF_ParamDef handed_out(const Host& host, PF_ParamIndex index) {
    PF_ParamDef param = host.params[static_cast<size_t>(index)];
    if (param.param_type == PF_Param_LAYER) {
        const World* world = host.layers[static_cast<size_t>(index)];
        param.u.ld = world != nullptr ? world->world : PF_LayerDef{};
    }
    return param;
}

}  // namespace

PF_Err checkout_param(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long what_time, A_long time_step,
                      A_u_long time_scale, PF_ParamDef* param) {
    Host* host = current_host();
    if (host == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    const CallFailure failure = begin_call(*host, Call::CHECKOUT_PARAM);
    const bool valid_index = index >= 0 && static_cast<size_t>(index) < host->params.size();
    PF_Err result = PF_Err_NONE;
    bool misuse = false;
    if (failure.fail) {
        // An error leaves the record as it was; a null result hands out the
        // record with an empty value (for a layer: no world) and no token.
        result = failure.error();
        if (failure.mode == FailMode::NULL_RESULT && param != nullptr && valid_index) {
            *param = host->params[static_cast<size_t>(index)];
            std::memset(&param->u, 0, sizeof(param->u));
            param->unused = 0;
        }
    } else if (param == nullptr || !is_host(*host, effect_ref)) {
        misuse = true;
        result = PF_Err_BAD_CALLBACK_PARAM;
    } else if (!valid_index) {
        result = PF_Err_INVALID_INDEX;
    } else {
        *param = handed_out(*host, index);
        // The token tells check-in which check-out the record belongs to.
        Host::State& state = *host->state;
        if (state.next_token <= 0) {
            state.next_token = 1;
        }
        const A_long token = state.next_token++;
        state.tokens[token] = index;
        param->unused = token;
    }
    end_call(*host, Call::CHECKOUT_PARAM, index, [&] { return time_text(what_time, time_step, time_scale); },
             result, misuse);
    return result;
}

PF_Err checkin_param(PF_ProgPtr effect_ref, PF_ParamDef* param) {
    Host* host = current_host();
    if (host == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    const CallFailure failure = begin_call(*host, Call::CHECKIN_PARAM);
    int64_t index = -1;
    PF_Err result = PF_Err_NONE;
    bool misuse = false;
    if (failure.fail) {
        result = failure.error();
    } else if (param == nullptr || !is_host(*host, effect_ref)) {
        misuse = true;
        result = PF_Err_BAD_CALLBACK_PARAM;
    } else if (param->unused != 0) {
        auto& tokens = host->state->tokens;
        const auto it = tokens.find(param->unused);
        if (it != tokens.end()) {
            index = it->second;
            tokens.erase(it);
        } else {
            misuse = true;  // checked in before, or never checked out: accepted, but noted
        }
    }
    // A record that was never checked out (a skipped check-out) is accepted.
    end_call(*host, Call::CHECKIN_PARAM, index, no_text, result, misuse);
    return result;
}

PF_Err add_param(PF_ProgPtr effect_ref, PF_ParamIndex index, PF_ParamDef* def) {
    Host* host = current_host();
    if (host == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    const CallFailure failure = begin_call(*host, Call::ADD_PARAM);
    PF_Err result = PF_Err_NONE;
    bool misuse = false;
    bool added = false;
    if (failure.fail) {
        result = failure.error();
    } else if (def == nullptr || !is_host(*host, effect_ref)) {
        misuse = true;
        result = PF_Err_BAD_CALLBACK_PARAM;
    } else {
        host->declared.push_back(*def);
        added = true;
    }
    end_call(
        *host, Call::ADD_PARAM, index,
        [&] { return added ? std::string(def->name, std::find(def->name, def->name + sizeof(def->name), '\0')) : ""; },
        result, misuse);
    return result;
}

PF_Err copy_world(PF_ProgPtr effect_ref, PF_EffectWorld* src, PF_EffectWorld* dst, PF_Rect* src_r,
                  PF_Rect* dst_r) {
    Host* host = current_host();
    if (host == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    const CallFailure failure = begin_call(*host, Call::COPY_WORLD);
    int64_t width = -1;  // -1: nothing copied
    int64_t height = 0;
    PF_Err result = PF_Err_NONE;
    bool misuse = false;
    if (failure.fail) {
        result = failure.error();
    } else if (src == nullptr || dst == nullptr || !is_host(*host, effect_ref) ||
               world_depth(*src) != world_depth(*dst)) {
        misuse = true;
        result = PF_Err_BAD_CALLBACK_PARAM;
    } else {
        const PF_Rect s = clipped(*src, src_r);
        const PF_Rect d = clipped(*dst, dst_r);
        width = std::min(s.right - s.left, d.right - d.left);
        height = std::min(s.bottom - s.top, d.bottom - d.top);
        const int64_t pixel = pixel_bytes_of_depth(world_depth(*src));
        for (int64_t y = 0; y < height; ++y) {
            const auto* from =
                static_cast<const uint8_t*>(src->data) + (s.top + y) * src->rowbytes + s.left * pixel;
            auto* to = static_cast<uint8_t*>(dst->data) + (d.top + y) * dst->rowbytes + d.left * pixel;
            std::memmove(to, from, static_cast<size_t>(width * pixel));
        }
    }
    end_call(
        *host, Call::COPY_WORLD, 0,
        [&] { return width >= 0 ? std::to_string(width) + "x" + std::to_string(height) : std::string(); },
        result, misuse);
    return result;
}

A_char* ansi_strcpy(A_char* dest, const A_char* src) {
    Host* host = current_host();
    if (host == nullptr) {
        return nullptr;
    }
    const CallFailure failure = begin_call(*host, Call::STRCPY);
    const auto text = [src] { return std::string(src != nullptr ? src : ""); };
    if (failure.fail) {
        end_call(*host, Call::STRCPY, 0, text, failure.code);
        return nullptr;
    }
    if (dest == nullptr || src == nullptr) {
        end_call(*host, Call::STRCPY, 0, text, PF_Err_BAD_CALLBACK_PARAM, true);
        return dest;
    }
    std::strcpy(dest, src);
    end_call(*host, Call::STRCPY, static_cast<int64_t>(std::strlen(src)), text, PF_Err_NONE);
    return dest;
}

PF_Err checkout_layer(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long checkout_id, const PF_RenderRequest* req,
                      A_long what_time, A_long time_step, A_u_long time_scale, PF_CheckoutResult* checkout_result) {
    Host* host = current_host();
    if (host == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    const CallFailure failure = begin_call(*host, Call::CHECKOUT_LAYER);
    PF_Err result = PF_Err_NONE;
    bool misuse = false;
    if (req == nullptr || checkout_result == nullptr || !is_host(*host, effect_ref)) {
        misuse = true;
        result = PF_Err_BAD_CALLBACK_PARAM;
    } else {
        // The host saw the request whether or not it then fails.
        host->last_checkout_request = *req;
        if (failure.fail) {
            result = failure.error();
            if (failure.mode == FailMode::NULL_RESULT) {
                *checkout_result = PF_CheckoutResult{};
            }
        } else {
            *checkout_result = host->checkout_result;
        }
    }
    end_call(
        *host, Call::CHECKOUT_LAYER, index,
        [&] {
            std::string text = "id=" + std::to_string(checkout_id);
            if (!misuse) {
                text += " rect=" + rect_text(req->rect) + " " + time_text(what_time, time_step, time_scale);
            }
            return text;
        },
        result, misuse);
    return result;
}

namespace {
// Hands out a world of the current smart render: the input or the output.
PF_Err hand_out_world(Call call, PF_ProgPtr effect_ref, int64_t arg, World* Host::*which, PF_EffectWorld** out) {
    Host* host = current_host();
    if (host == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    const CallFailure failure = begin_call(*host, call);
    PF_Err result = PF_Err_NONE;
    bool misuse = false;
    if (out != nullptr) {
        *out = nullptr;
    }
    World* world = host->*which;
    if (failure.fail) {
        result = failure.error();
    } else if (out == nullptr || !is_host(*host, effect_ref)) {
        misuse = true;
        result = PF_Err_BAD_CALLBACK_PARAM;
    } else if (world == nullptr) {
        result = PF_Err_BAD_CALLBACK_PARAM;  // no smart render under way
    } else {
        *out = &world->world;
    }
    end_call(*host, call, arg, no_text, result, misuse);
    return result;
}
}  // namespace

PF_Err checkout_layer_pixels(PF_ProgPtr effect_ref, A_long checkout_id, PF_EffectWorld** pixels) {
    return hand_out_world(Call::CHECKOUT_LAYER_PIXELS, effect_ref, checkout_id, &Host::smart_input, pixels);
}

PF_Err checkin_layer_pixels(PF_ProgPtr, A_long) { return PF_Err_NONE; }

PF_Err checkout_output(PF_ProgPtr effect_ref, PF_EffectWorld** output) {
    return hand_out_world(Call::CHECKOUT_OUTPUT, effect_ref, 0, &Host::smart_output, output);
}

}  // namespace hostcore::detail
