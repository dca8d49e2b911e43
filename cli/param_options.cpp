#include "cli/param_options.h"

#include <array>

#include "hostapi/param_indices.h"

namespace {
constexpr std::array<ParamOption, 18> kOptions{{
    {"blur-type", PARAM_BLUR_TYPE, "zoom|rotation"},
    {"center", PARAM_CENTER, "X,Y"},
    {"outer-strength", PARAM_OUTER_STRENGTH, "N"},
    {"outer-edge-fade", PARAM_OUTER_EDGE_FADE, "N"},
    {"inner-strength", PARAM_INNER_STRENGTH, "N"},
    {"inner-edge-fade", PARAM_INNER_EDGE_FADE, "N"},
    {"repeat-border", PARAM_REPEAT_BORDER, "on|off"},
    {"ellipse-ratio", PARAM_ELLIPSE_RATIO, "F"},
    {"ellipse-angle", PARAM_ELLIPSE_ANGLE, "DEG"},
    {"quality", PARAM_QUALITY, "F"},
    {"brightness-gain", PARAM_BRIGHTNESS_GAIN, "F"},
    {"size-variation", PARAM_SIZE_VARIATION, "PCT"},
    {"noise-variation", PARAM_NOISE_VARIATION, "PCT"},
    {"noise-type", PARAM_NOISE_TYPE, "smooth|block|layer"},
    {"noise-layer", PARAM_NOISE_LAYER, "FILE"},
    {"seed", PARAM_NOISE_SEED, "N"},
    {"offset", PARAM_NOISE_OFFSET, "DEG"},
    {"thickness", PARAM_NOISE_THICKNESS, "F"},
}};
}  // namespace

std::span<const ParamOption> param_options() { return kOptions; }

const ParamOption* option_for_index(int index) {
    for (const ParamOption& o : kOptions) {
        if (o.index == index) {
            return &o;
        }
    }
    return nullptr;
}

const ParamOption* option_by_name(std::string_view name) {
    for (const ParamOption& o : kOptions) {
        if (o.name == name) {
            return &o;
        }
    }
    return nullptr;
}
