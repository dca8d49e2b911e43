// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "python/module_text.h"

#include <algorithm>
#include <cstdio>

#include "host/effect_info.h"
#include "hostapi/fixed_point.h"
#include "python/array_render.h"
#include "python/keywords.h"

namespace {

std::string number_text(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.10g", v);
    return buf;
}

// A float as Python writes it: "1.0", "0.5".
std::string python_float(double v) {
    std::string t = number_text(v);
    if (t.find_first_of(".en") == std::string::npos) {
        t += ".0";
    }
    return t;
}

// What a keyword takes, for the docstring: "int, 0 to 2000".
std::string accepted_text(const DeclaredParam& p) {
    switch (p.def.param_type) {
        case PF_Param_POPUP: return "str, one of " + choices_text(p);
        case PF_Param_CHECKBOX: return "bool";
        case PF_Param_POINT:
            return "(x, y) in pixels of the full-resolution image, or None for its middle";
        case PF_Param_LAYER:
            return "an array of the image's height and width (any dtype and channels the image takes), "
                   "or None: its luminance is the noise where noise_type='layer'";
        case PF_Param_ANGLE: return "float, degrees, " + limits_text(p.def);
        default: return python_type(p) + ", " + limits_text(p.def);
    }
}

// Lines of at most `width` columns, the first starting with `indent`, the
// others with `hanging`.
std::string wrapped(const std::string& text, size_t width, const std::string& indent, const std::string& hanging) {
    std::string out;
    std::string line = indent;
    bool fresh = true;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = std::min(text.find(' ', at), text.size());
        const std::string word = text.substr(at, end - at);
        at = end + 1;
        if (!fresh && line.size() + 1 + word.size() > width) {
            out += line + "\n";
            line = hanging;
            fresh = true;
        }
        line += (fresh ? "" : " ") + word;
        fresh = false;
    }
    return out + line + "\n";
}

}  // namespace

std::string effect_version_text() {
    return std::to_string((kEffectVersion >> 19) & 0x7) + "." + std::to_string((kEffectVersion >> 15) & 0xf) + "." +
           std::to_string((kEffectVersion >> 11) & 0xf);
}

std::string python_type(const DeclaredParam& p) {
    switch (p.def.param_type) {
        case PF_Param_POPUP: {
            std::string t;
            for (const std::string& c : choice_names(p)) {
                t += (t.empty() ? "" : ", ") + ("\"" + c + "\"");
            }
            return "Literal[" + t + "]";
        }
        case PF_Param_CHECKBOX: return "bool";
        case PF_Param_SLIDER: return "int";
        case PF_Param_POINT: return "tuple[float, float] | None";
        case PF_Param_LAYER: return "numpy.ndarray | None";
        default: return "float";
    }
}

std::string python_default(const DeclaredParam& p) {
    const PF_ParamDefUnion& u = p.def.u;
    switch (p.def.param_type) {
        case PF_Param_POPUP: {
            const std::vector<std::string> names = choice_names(p);
            const auto d = static_cast<size_t>(u.pd.dephault);
            return d >= 1 && d <= names.size() ? "'" + names[d - 1] + "'" : "None";
        }
        case PF_Param_CHECKBOX: return u.bd.dephault ? "True" : "False";
        case PF_Param_SLIDER: return number_text(u.sd.dephault);
        case PF_Param_FIX_SLIDER: return python_float(from_fixed(u.fd.dephault));
        case PF_Param_FLOAT_SLIDER: return python_float(u.fs_d.dephault);
        case PF_Param_ANGLE: return python_float(from_fixed(u.ad.dephault));
        default: return "None";
    }
}

std::string radial_blur_doc(const ParamTable& table) {
    const std::vector<const DeclaredParam*> params = keyword_params(table);
    std::string signature = "radial_blur(image, *";
    for (const DeclaredParam* p : params) {
        signature += ", " + p->name + "=" + python_default(*p);
    }
    signature += ", downsample=1)";
    std::string doc = wrapped(signature, 100, "", "    ");
    doc += "\nRenders Qel RadialBlur on an image and returns the result as a new array.\n\n";
    doc += wrapped("image: a numpy array of H x W x 4 (RGBA, straight alpha) or H x W x 3 (RGB, opaque) samples of "
                   "uint8 (0 to 255), uint16 (0 to 65535) or float32 (0 to 1, any value), at any strides. The "
                   "render is 8-bit, 16-bit or 32-bit float by its dtype; the result has its dtype and "
                   "channels, in height and width ceil(H / downsample) x ceil(W / downsample). The image "
                   "is never changed.",
                   79, "", "");
    doc += "\nKeywords (every one not given keeps the effect's default):\n";
    for (const DeclaredParam* p : params) {
        std::string line = p->name + ": " + accepted_text(*p);
        if (p->def.param_type != PF_Param_POINT && p->def.param_type != PF_Param_LAYER) {
            line += "; default " + python_default(*p);
        }
        const std::string label = display_name(table, *p);
        const bool group_named = p->group.empty() || label.rfind(p->group, 0) == 0;
        doc += wrapped(line + ". " + label + (group_named ? "" : " (" + p->group + ")") + ".", 79, "    ", "        ");
    }
    doc += wrapped("downsample: int, 1 to " + std::to_string(kLargestDownsample) +
                       "; default 1. Renders at 1/N resolution as a host's draft preview does: the image is "
                       "averaged over N x N blocks and the effect is told the scale 1/N.",
                   79, "    ", "        ");
    doc += "\nRaises:\n";
    doc += wrapped("TypeError: an image that is no numpy array or of another dtype, a value of another type, "
                   "an unknown keyword.",
                   79, "    ", "        ");
    doc += wrapped("ValueError: an image of another shape or without pixels, a value out of its range (the "
                   "message names the parameter and its valid range), a noise_layer of another size.",
                   79, "    ", "        ");
    doc += wrapped("MemoryError: the render would pass the memory limit (memory_limit()).", 79, "    ", "        ");
    doc += wrapped("RuntimeError: the effect failed.", 79, "    ", "        ");
    doc += "\n" + wrapped("The GIL is released while the frame renders: renders on several threads run side by side.",
                         79, "", "");
    return doc;
}

std::string module_stub(const ParamTable& table) {
    std::string s =
        "# SPDX-License-Identifier: Apache-2.0\n"
        "# Copyright 2026 The Qel RadialBlur authors\n"
        "# Type stub of qel_radialblur, written from the effect's parameter declarations.\n"
        "from typing import Literal, TypedDict\n\n"
        "import numpy\n\n"
        "__version__: str\n\n"
        "class Param(TypedDict):\n"
        "    name: str\n"
        "    label: str\n"
        "    group: str\n"
        "    type: str\n"
        "    index: int\n"
        "    id: int\n"
        "    min: float | None\n"
        "    max: float | None\n"
        "    default: object\n"
        "    choices: tuple[str, ...] | None\n"
        "    range: str\n\n"
        "def radial_blur(\n"
        "    image: numpy.ndarray,\n"
        "    *,\n";
    for (const DeclaredParam* p : keyword_params(table)) {
        s += "    " + p->name + ": " + python_type(*p) + " = " + python_default(*p) + ",\n";
    }
    s += "    downsample: int = 1,\n"
         ") -> numpy.ndarray:\n"
         "    \"\"\"\n";
    std::string doc = radial_blur_doc(table);
    size_t at = 0;
    while (at < doc.size()) {
        const size_t end = std::min(doc.find('\n', at), doc.size());
        const std::string line = doc.substr(at, end - at);
        s += (line.empty() ? "" : "    " + line) + "\n";
        at = end + 1;
    }
    s += "    \"\"\"\n\n"
         "def params() -> list[Param]: ...\n"
         "def memory_limit() -> int: ...\n"
         "def set_memory_limit(megabytes: int | None) -> None: ...\n";
    return s;
}
