// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// Writes Kdenlive's description of the frei0r filter (the panel it builds:
// labels, real ranges, defaults, choices) from the same parameter table the
// plug-in declares, so that the two cannot disagree. Kdenlive shows a value
// v from MLT as v × factor + offset: the factor and offset are the range the
// plug-in maps [0, 1] onto. The centre is left out: MLT 7 does not hand
// position parameters to frei0r filters.
//
// Usage: qel-frei0r-kdenlive > frei0r_qel_radial_blur.xml
extern "C" {
#include <frei0r.h>
}

#include <cstdio>
#include <string>

#include "frei0r/frei0r_params.h"

namespace {

std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", v);
    return text;
}

std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string capitalised(std::string text) {
    if (!text.empty()) {
        text[0] = static_cast<char>(text[0] - ('a' <= text[0] && text[0] <= 'z' ? 'a' - 'A' : 0));
    }
    return text;
}

}  // namespace

int main() {
    std::printf("<?xml version=\"1.0\"?>\n<!DOCTYPE kpartgui>\n");
    std::printf("<effect tag=\"frei0r.qel_radial_blur\" id=\"frei0r.qel_radial_blur\">\n");
    std::printf("    <name>Qel RadialBlur</name>\n");
    std::printf("    <description>Zoom and rotation blur around a center</description>\n");
    std::printf("    <author>Qel</author>\n");
    for (const Frei0rParam& p : frei0r_params()) {
        const std::string name = p.decl->name;
        const std::string label = escaped(p.explanation);
        switch (p.type) {
            case F0R_PARAM_STRING: {
                std::string values;
                std::string shown;
                for (const std::string& c : p.choices) {
                    values += (values.empty() ? "" : ";") + c;
                    shown += (shown.empty() ? "" : ",") + capitalised(c);
                }
                std::printf("    <parameter type=\"list\" name=\"%s\" default=\"%s\" paramlist=\"%s\">\n",
                            name.c_str(), p.choices[static_cast<size_t>(p.decl->dephault) - 1].c_str(),
                            values.c_str());
                std::printf("        <paramlistdisplay>%s</paramlistdisplay>\n", shown.c_str());
                break;
            }
            case F0R_PARAM_BOOL:
                std::printf("    <parameter type=\"bool\" name=\"%s\" default=\"%d\">\n", name.c_str(),
                            p.decl->dephault != 0 ? 1 : 0);
                break;
            case F0R_PARAM_DOUBLE: {
                const bool whole = p.decl->type == PF_Param_SLIDER;
                const char* suffix = p.decl->type == PF_Param_FIX_SLIDER ? " suffix=\"%\""
                                     : p.decl->type == PF_Param_ANGLE    ? " suffix=\"°\""
                                                                         : "";
                std::printf("    <parameter type=\"constant\" name=\"%s\" default=\"%s\" min=\"%s\" max=\"%s\" "
                            "factor=\"%s\" offset=\"%s\" decimals=\"%d\"%s>\n",
                            name.c_str(), number(p.min + default_fraction(p) * (p.max - p.min)).c_str(),
                            number(p.min).c_str(), number(p.max).c_str(), number(p.max - p.min).c_str(),
                            number(p.min).c_str(), whole ? 0 : 2, suffix);
                break;
            }
            default: continue;  // the centre: see above
        }
        std::printf("        <name>%s</name>\n    </parameter>\n", label.c_str());
    }
    std::printf("</effect>\n");
    return 0;
}
