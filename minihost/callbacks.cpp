// Callbacks the host passes in records rather than suites: parameter
// check-out, check-in and declaration, world copy, string copy, and the
// layer check-outs of the smart commands.
#include <algorithm>
#include <cstring>

#include "hostapi/param_indices.h"
#include "minihost/host_state.h"

namespace minihost::detail {

namespace {

bool is_host(const Host& host, PF_ProgPtr effect_ref) { return effect_ref == &host; }

std::string time_text(A_long what_time, A_long time_step, A_u_long time_scale) {
    return "time=" + std::to_string(what_time) + " step=" + std::to_string(time_step) +
           " scale=" + std::to_string(time_scale);
}

std::string rect_text(const PF_Rect& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
           "," + std::to_string(r.bottom);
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
    return depth == 32 ? static_cast<int>(sizeof(PF_PixelFloat))
                       : depth == 16 ? static_cast<int>(sizeof(PF_Pixel16))
                                     : static_cast<int>(sizeof(PF_Pixel8));
}

}  // namespace

PF_Err checkout_param(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long what_time,
                      A_long time_step, A_u_long time_scale, PF_ParamDef* param) {
    HostLock lock(host_mutex());
    Host* host = current_host();
    if (host == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    const Outcome outcome = begin_call(*host, Call::CHECKOUT_PARAM);
    const bool valid_index = index >= 0 && index < PARAM_COUNT;
    PF_Err result = PF_Err_NONE;
    if (outcome.fail) {
        // An error leaves the record as it was; a null result hands out the
        // record with an empty value (for a layer: no world) and no token.
        result = outcome.error();
        if (outcome.mode == FailMode::NULL_RESULT && param != nullptr && valid_index) {
            *param = host->params[index];
            std::memset(&param->u, 0, sizeof(param->u));
            param->unused = 0;
        }
    } else if (param == nullptr || !is_host(*host, effect_ref)) {
        ++host->live.bad_calls;
        result = PF_Err_BAD_CALLBACK_PARAM;
    } else if (!valid_index) {
        result = PF_Err_INVALID_INDEX;
    } else {
        *param = host->params[index];
        if (host->layer_worlds[index] != nullptr) {
            param->u.ld = host->layer_worlds[index]->world;
        } else if (index == PARAM_NOISE_LAYER) {
            param->u.ld = PF_LayerDef{};
        }
        // The token tells check-in which check-out the record belongs to.
        Host::Holdings& holdings = *host->holdings;
        if (holdings.next_token <= 0) {
            holdings.next_token = 1;
        }
        const A_long token = holdings.next_token++;
        holdings.tokens[token] = index;
        param->unused = token;
        ++host->live.checked_out_params;
    }
    record(*host, Call::CHECKOUT_PARAM, index, time_text(what_time, time_step, time_scale), result);
    return result;
}

PF_Err checkin_param(PF_ProgPtr effect_ref, PF_ParamDef* param) {
    HostLock lock(host_mutex());
    Host* host = current_host();
    if (host == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    const Outcome outcome = begin_call(*host, Call::CHECKIN_PARAM);
    int64_t index = -1;
    PF_Err result = PF_Err_NONE;
    if (outcome.fail) {
        result = outcome.error();
    } else if (param == nullptr || !is_host(*host, effect_ref)) {
        ++host->live.bad_calls;
        result = PF_Err_BAD_CALLBACK_PARAM;
    } else if (param->unused != 0) {
        auto& tokens = host->holdings->tokens;
        const auto it = tokens.find(param->unused);
        if (it != tokens.end()) {
            index = it->second;
            tokens.erase(it);
            --host->live.checked_out_params;
        } else {
            // Checked in before, or never checked out: accepted, but noted.
            ++host->live.bad_calls;
        }
    }
    // A record that was never checked out (a skipped check-out) is accepted.
    record(*host, Call::CHECKIN_PARAM, index, "", result);
    return result;
}

PF_Err add_param(PF_ProgPtr effect_ref, PF_ParamIndex index, PF_ParamDef* def) {
    HostLock lock(host_mutex());
    Host* host = current_host();
    if (host == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    const Outcome outcome = begin_call(*host, Call::ADD_PARAM);
    std::string name;
    PF_Err result = PF_Err_NONE;
    if (outcome.fail) {
        result = outcome.error();
    } else if (def == nullptr || !is_host(*host, effect_ref)) {
        ++host->live.bad_calls;
        result = PF_Err_BAD_CALLBACK_PARAM;
    } else {
        name.assign(def->name, std::find(def->name, def->name + sizeof(def->name), '\0'));
        host->added_params.push_back(*def);
    }
    record(*host, Call::ADD_PARAM, index, name, result);
    return result;
}

PF_Err copy_world(PF_ProgPtr effect_ref, PF_EffectWorld* src, PF_EffectWorld* dst,
                  PF_Rect* src_r, PF_Rect* dst_r) {
    HostLock lock(host_mutex());
    Host* host = current_host();
    if (host == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    const Outcome outcome = begin_call(*host, Call::COPY_WORLD);
    std::string text;
    PF_Err result = PF_Err_NONE;
    if (outcome.fail) {
        result = outcome.error();
    } else if (src == nullptr || dst == nullptr || !is_host(*host, effect_ref) ||
               world_depth(*src) != world_depth(*dst)) {
        ++host->live.bad_calls;
        result = PF_Err_BAD_CALLBACK_PARAM;
    } else {
        const PF_Rect s = clipped(*src, src_r);
        const PF_Rect d = clipped(*dst, dst_r);
        const int64_t width = std::min(s.right - s.left, d.right - d.left);
        const int64_t height = std::min(s.bottom - s.top, d.bottom - d.top);
        const int64_t pixel = pixel_bytes_of_depth(world_depth(*src));
        for (int64_t y = 0; y < height; ++y) {
            const auto* from = static_cast<const uint8_t*>(src->data) +
                               (s.top + y) * src->rowbytes + s.left * pixel;
            auto* to = static_cast<uint8_t*>(dst->data) + (d.top + y) * dst->rowbytes +
                       d.left * pixel;
            std::memmove(to, from, static_cast<size_t>(width * pixel));
        }
        text = std::to_string(width) + "x" + std::to_string(height);
    }
    record(*host, Call::COPY_WORLD, 0, text, result);
    return result;
}

A_char* ansi_strcpy(A_char* dest, const A_char* src) {
    HostLock lock(host_mutex());
    Host* host = current_host();
    if (host == nullptr) {
        return nullptr;
    }
    const Outcome outcome = begin_call(*host, Call::STRCPY);
    const std::string text = src != nullptr ? src : "";
    if (outcome.fail) {
        record(*host, Call::STRCPY, 0, text, outcome.code);
        return nullptr;
    }
    if (dest == nullptr || src == nullptr) {
        ++host->live.bad_calls;
        record(*host, Call::STRCPY, 0, text, PF_Err_BAD_CALLBACK_PARAM);
        return dest;
    }
    std::strcpy(dest, src);
    record(*host, Call::STRCPY, static_cast<int64_t>(text.size()), text, PF_Err_NONE);
    return dest;
}

PF_Err checkout_layer(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long checkout_id,
                      const PF_RenderRequest* req, A_long what_time, A_long time_step,
                      A_u_long time_scale, PF_CheckoutResult* checkout_result) {
    HostLock lock(host_mutex());
    Host* host = current_host();
    if (host == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    const Outcome outcome = begin_call(*host, Call::CHECKOUT_LAYER);
    std::string text = "id=" + std::to_string(checkout_id);
    PF_Err result = PF_Err_NONE;
    if (req == nullptr || checkout_result == nullptr || !is_host(*host, effect_ref)) {
        ++host->live.bad_calls;
        result = PF_Err_BAD_CALLBACK_PARAM;
    } else {
        // The host saw the request whether or not it then fails.
        host->last_checkout_request = *req;
        text += " rect=" + rect_text(req->rect) + " " + time_text(what_time, time_step, time_scale);
        if (outcome.fail) {
            result = outcome.error();
            if (outcome.mode == FailMode::NULL_RESULT) {
                *checkout_result = PF_CheckoutResult{};
            }
        } else {
            *checkout_result = host->checkout_result;
        }
    }
    record(*host, Call::CHECKOUT_LAYER, index, text, result);
    return result;
}

namespace {
// Hands out a world of the current smart render: the input or the output.
PF_Err hand_out_world(Call call, PF_ProgPtr effect_ref, int64_t arg, World* world,
                      PF_EffectWorld** out) {
    HostLock lock(host_mutex());
    Host* host = current_host();
    if (host == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    const Outcome outcome = begin_call(*host, call);
    PF_Err result = PF_Err_NONE;
    if (out != nullptr) {
        *out = nullptr;
    }
    if (outcome.fail) {
        result = outcome.error();
    } else if (out == nullptr || !is_host(*host, effect_ref)) {
        ++host->live.bad_calls;
        result = PF_Err_BAD_CALLBACK_PARAM;
    } else if (world == nullptr) {
        result = PF_Err_BAD_CALLBACK_PARAM;  // no smart render under way
    } else {
        *out = &world->world;
    }
    record(*host, call, arg, "", result);
    return result;
}
}  // namespace

PF_Err checkout_layer_pixels(PF_ProgPtr effect_ref, A_long checkout_id, PF_EffectWorld** pixels) {
    Host* host = current_host();
    return hand_out_world(Call::CHECKOUT_LAYER_PIXELS, effect_ref, checkout_id,
                          host != nullptr ? host->smart_input : nullptr, pixels);
}

PF_Err checkin_layer_pixels(PF_ProgPtr, A_long) { return PF_Err_NONE; }

PF_Err checkout_output(PF_ProgPtr effect_ref, PF_EffectWorld** output) {
    Host* host = current_host();
    return hand_out_world(Call::CHECKOUT_OUTPUT, effect_ref, 0,
                          host != nullptr ? host->smart_output : nullptr, output);
}

}  // namespace minihost::detail
