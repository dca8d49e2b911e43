// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "cli/option_docs.h"

#include <algorithm>

#include "cli/param_options.h"
#include "cli/param_table.h"

namespace {

const char* const kSummary =
    "Renders the Qel RadialBlur effect on an image file, an image sequence or a video, driving the effect "
    "plug-in the way a compositing host does. Options take '--name value' or '--name=value' (use the second "
    "form for negative values: --center=-20,10).";

const char* const kAnimation =
    "In an animation numeric parameters also take START:END, a ramp over the animation's frames, or keyframes "
    "F=V,F=V,... (linear between keys, held before the first and after the last); --center takes X1,Y1:X2,Y2 "
    "or F=X,Y;F=X,Y. --center is in layer pixels (default: the layer centre).";

const char* const kFiles =
    "INPUT may be an image, an image sequence with a frame slot (shot_####.exr: every numbered file found, "
    "each frame written to the OUTPUT frame of the same number) or a video (.mp4 .mov .mkv .webm); OUTPUT an "
    "image, an image sequence with a frame slot, or a video. The frame slot is one run of # or one %04d in the "
    "file name: # in a folder is text, and \\# is a # of the file name. An INPUT file that exists is read as "
    "named, and a still is written to the OUTPUT as named (pic#1.png).";

const char* const kCopyright = "Copyright 2026 The Qel RadialBlur authors";
const char* const kLicence =
    "Licence Apache-2.0: Apache License, Version 2.0 <https://www.apache.org/licenses/LICENSE-2.0>";

// Words of `text` in lines of at most `width` columns, each line after the
// first starting with `indent` spaces.
std::string wrapped(const std::string& text, size_t width, size_t indent, size_t first_column) {
    std::string out;
    size_t column = first_column;
    size_t at = 0;
    bool line_start = true;
    while (at < text.size()) {
        const size_t end = std::min(text.find(' ', at), text.size());
        const std::string word = text.substr(at, end - at);
        at = end + 1;
        if (!line_start && column + 1 + word.size() > width) {
            out += "\n" + std::string(indent, ' ');
            column = indent;
            line_start = true;
        }
        if (!line_start) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        line_start = false;
    }
    return out;
}

// The effect's parameters that have options, in declaration order.
std::vector<const DeclaredParam*> param_options(const ParamTable& table) {
    std::vector<const DeclaredParam*> params;
    for (const DeclaredParam& p : table.params) {
        if (!option_for_index(p.index).empty()) {
            params.push_back(&p);
        }
    }
    return params;
}

// Text for troff: backslashes and dashes escaped, a leading dot or quote
// kept from being read as a request.
std::string roff(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            out += "\\-";
        } else {
            out += c;
        }
    }
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) {
        out.insert(0, "\\&");
    }
    return out;
}

// What completion offers after an option: "" anything, "FILE" a file name.
std::string completion_values(const DeclaredParam& p) {
    if (p.def.param_type == PF_Param_LAYER) {
        return "FILE";
    }
    std::string hint = value_hint(p.def);
    if (hint.find('|') == std::string::npos) {
        return "";
    }
    std::replace(hint.begin(), hint.end(), '|', ' ');
    return hint;
}

struct Completion {
    std::string name;
    std::string values;  // "" anything, "FILE", or the words offered
    bool flag = false;
    std::string text;    // a short description for zsh
};

std::vector<Completion> completions(const ParamTable& table) {
    std::vector<Completion> all;
    for (const DeclaredParam* p : param_options(table)) {
        all.push_back({option_for_index(p->index), completion_values(*p), false, display_name(table, *p)});
    }
    for (const OptionSection& s : option_sections()) {
        for (const OptionDoc& o : s.options) {
            std::string text = o.text;
            text = text.substr(0, text.find_first_of(".(;:"));
            all.push_back({o.name, o.choices, *o.value == '\0', text});
        }
    }
    return all;
}

}  // namespace

const std::vector<OptionSection>& option_sections() {
    static const std::vector<OptionSection> sections{
        {"Rendering",
         {
             {"depth", "8|16|32", "render bit depth (default: from the input file, each frame's own in a sequence)",
              "8 16 32"},
             {"downsample", "N", "render at 1/N resolution, like a host's draft preview", ""},
             {"frames", "N|A-B",
              "an animation of frames 1 to N, or A to B; OUTPUT holds a # run (out_####.png) or %04d for the "
              "frame number. With an image sequence or video INPUT: which of its frames (default: all)",
              ""},
             {"chunk", "C-D",
              "render only frames C to D of the animation, each file the same as in a whole run (for render "
              "farms)",
              ""},
             {"skip-existing", "",
              "leave the frames whose files are finished alone (resuming); an empty or cut-short file is rendered "
              "again",
              ""},
             {"in-place", "",
              "let OUTPUT replace the INPUT files it names, each frame its own (without it, such an OUTPUT is "
              "refused)",
              ""},
             {"allow-damaged", "",
              "render the frames of a damaged video INPUT that decode, with a warning (without it, a video that "
              "loses frames to damage is refused, naming the time of the first)",
              ""},
             {"fps", "RATE",
              "frame rate of a video OUTPUT made from stills or an image sequence (24, 12.5, 30000/1001; 23.976, "
              "29.97 and 59.94 stand for 24000/1001, 30000/1001 and 60000/1001; default 24); a video INPUT keeps its "
              "own",
              ""},
             {"codec", "NAME",
              "video OUTPUT codec: h264, hevc, prores, ffv1 or vp9 (default: H.264 in .mp4, ProRes 4444 in .mov, "
              "FFV1 in .mkv, VP9 in .webm); the sound of a video INPUT is copied unchanged",
              "h264 hevc prores ffv1 vp9"},
             {"stats", "",
              "print timings of the render stages and of the effect's own stages and blur passes on stderr", ""},
             {"kernels", "SET",
              "the widest processor kernels the effect may use: sse2, avx2 or avx512 (default: the widest this "
              "processor runs); every set gives the same pixels, so this only compares their speed",
              "sse2 avx2 avx512"},
             {"memory-limit", "MB",
              "the most memory images and the effect may take (default: three quarters of this machine's "
              "memory)",
              ""},
         }},
        {"Information",
         {
             {"list-params", "", "print the parameters the effect declares", ""},
             {"list-frames", "", "print the animation's first and last frame numbers", ""},
             {"about", "", "print the effect's About text", ""},
             {"help", "", "print this text", ""},
             {"version", "", "print the version and the licence", ""},
         }},
    };
    return sections;
}

const OptionDoc* find_option_doc(const std::string& name) {
    for (const OptionSection& s : option_sections()) {
        for (const OptionDoc& o : s.options) {
            if (name == o.name) {
                return &o;
            }
        }
    }
    return nullptr;
}

std::string help_text(const ParamTable& table) {
    constexpr size_t kWidth = 79;
    constexpr size_t kTextColumn = 22;
    std::string t = "Usage: qel-render [OPTIONS] INPUT OUTPUT\n\n" + wrapped(kSummary, kWidth, 0, 0) + "\n\n";
    t += "Effect parameters (default: the effect's own; see --list-params for ranges):\n";
    for (const DeclaredParam* p : param_options(table)) {
        t += "  --" + option_for_index(p->index) + " " + value_hint(p->def) + "\n";
    }
    t += "  " + wrapped(kAnimation, kWidth, 2, 2) + "\n";
    for (const OptionSection& s : option_sections()) {
        t += std::string("\n") + s.title + ":\n";
        for (const OptionDoc& o : s.options) {
            std::string head = std::string("  --") + o.name + (*o.value != '\0' ? std::string(" ") + o.value : "");
            head += head.size() + 1 < kTextColumn ? std::string(kTextColumn - head.size(), ' ') : "  ";
            t += head + wrapped(o.text, kWidth, kTextColumn, head.size()) + "\n";
        }
        if (std::string(s.title) == "Rendering") {
            t += "\n" + wrapped(kFiles, kWidth, 0, 0) + "\n";
        }
    }
    return t;
}

std::string version_text(const std::string& version) {
    return "qel-render " + version + "\n" + kCopyright + "\n" + kLicence + "\n";
}

std::string man_page(const ParamTable& table, const std::string& version) {
    std::string m;
    m += ".TH QEL-RENDER 1 \"\" \"qel-render " + roff(version) + "\" \"User Commands\"\n";
    m += ".SH NAME\nqel\\-render \\- render the Qel RadialBlur effect on images, image sequences and video\n";
    m += ".SH SYNOPSIS\n.B qel\\-render\n[\\fIOPTIONS\\fR] \\fIINPUT\\fR \\fIOUTPUT\\fR\n";
    m += ".SH DESCRIPTION\n" + roff(kSummary) + "\n.PP\n" + roff(kFiles) + "\n";
    m += ".SH EFFECT PARAMETERS\nThe effect's own defaults apply to parameters not given.\n";
    for (const DeclaredParam* p : param_options(table)) {
        m += ".TP\n\\fB\\-\\-" + roff(option_for_index(p->index)) + "\\fR \\fI" + roff(value_hint(p->def)) +
             "\\fR\n" + roff(display_name(table, *p));
        const std::string range = range_text(p->def);
        m += range.empty() ? "" : roff(", " + range);
        m += roff(" (default " + default_text(p->def) + ").") + "\n";
    }
    m += ".PP\n" + roff(kAnimation) + "\n";
    for (const OptionSection& s : option_sections()) {
        std::string title = s.title;
        std::transform(title.begin(), title.end(), title.begin(), [](unsigned char c) { return std::toupper(c); });
        m += ".SH " + title + "\n";
        for (const OptionDoc& o : s.options) {
            m += ".TP\n\\fB\\-\\-" + roff(o.name) + "\\fR" +
                 (*o.value != '\0' ? " \\fI" + roff(o.value) + "\\fR" : std::string()) + "\n" + roff(o.text) +
                 ".\n";
        }
    }
    m += ".SH EXIT STATUS\n0 when every frame was written; 1 with a one\\-line message on standard error "
         "otherwise (in an animation the frames finished before a failure are kept).\n";
    m += ".SH EXAMPLES\n.nf\nqel\\-render \\-\\-outer\\-strength 60 in.png out.png\n"
         "qel\\-render \\-\\-frames 24 \\-\\-outer\\-strength 0:120 in.png 'out_####.png'\n"
         "qel\\-render \\-\\-outer\\-strength 1001=0,1048=120 shots/shot_####.exr 'out/blur_####.exr'\n"
         "qel\\-render \\-\\-outer\\-strength 0:80 clip.mp4 clip_blur.mov\n.fi\n";
    m += ".SH COPYRIGHT\n.nf\n" + roff(kCopyright) + "\n" + roff(kLicence) + "\n.fi\n";
    m += ".SH SEE ALSO\n.BR qel\\-farm (1),\n.BR ffmpeg (1)\n";
    return m;
}

std::string bash_completion(const ParamTable& table) {
    std::string words;
    std::string cases;
    for (const Completion& c : completions(table)) {
        words += (words.empty() ? "--" : " --") + c.name;
        if (c.values == "FILE") {
            cases += "        --" + c.name + ") _qel_render_files \"$cur\"; return ;;\n";
        } else if (!c.values.empty()) {
            cases += "        --" + c.name + ") mapfile -t COMPREPLY < <(compgen -W '" + c.values +
                     "' -- \"$cur\"); return ;;\n";
        } else if (!c.flag) {
            cases += "        --" + c.name + ") return ;;\n";
        }
    }
    // Self-contained: it needs none of the bash-completion package's helpers.
    // "--name=value" arrives as the words --name, = and value. File names are
    // read one a line, so that names with spaces stay whole; a word's
    // opening quote and backslashes are left out to match them.
    return "# bash completion for qel-render\n"
           "_qel_render_files() {\n"
           "    local word=${1#[\\\"\\']}\n"
           "    word=${word//\\\\/}\n"
           "    mapfile -t COMPREPLY < <(compgen -f -- \"$word\")\n"
           "}\n"
           "_qel_render() {\n"
           "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
           "    if [[ $cur == = ]]; then cur=; fi\n"
           "    if [[ $prev == = ]]; then prev=${COMP_WORDS[COMP_CWORD-2]};\n"
           "    elif [[ ${COMP_WORDS[COMP_CWORD]} == = ]]; then prev=${COMP_WORDS[COMP_CWORD-1]}; fi\n"
           "    case $prev in\n" +
           cases +
           "    esac\n"
           "    if [[ $cur == --* ]]; then\n"
           "        mapfile -t COMPREPLY < <(compgen -W '" +
           words +
           "' -- \"$cur\")\n"
           "        return\n"
           "    fi\n"
           "    _qel_render_files \"$cur\"\n"
           "}\n"
           "complete -o filenames -F _qel_render qel-render\n";
}

std::string zsh_completion(const ParamTable& table) {
    std::string specs;
    for (const Completion& c : completions(table)) {
        std::string text = c.text;
        for (char& ch : text) {
            if (ch == '[' || ch == ']' || ch == '\'' || ch == ':') ch = ' ';
        }
        specs += "    '--" + c.name + (c.flag ? "" : "=") + "[" + text + "]";
        if (c.values == "FILE") {
            specs += ":file:_files";
        } else if (!c.values.empty()) {
            specs += ":value:(" + c.values + ")";
        } else if (!c.flag) {
            specs += ":value: ";
        }
        specs += "' \\\n";
    }
    return "#compdef qel-render\n# zsh completion for qel-render\n_arguments -s \\\n" + specs +
           "    '1:input:_files' \\\n    '2:output:_files'\n";
}
