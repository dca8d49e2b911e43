// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include <gtest/gtest.h>

#include <algorithm>

#include "cli/cli_error.h"
#include "cli/effect_driver.h"
#include "cli/option_docs.h"
#include "cli/options.h"
#include "cli/video_file.h"
#include "hostapi/param_indices.h"

extern "C" PF_Err entryPointFunc(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data,
                                 PF_ParamDef* params[], PF_LayerDef* output, void* extra);

namespace {

std::string error_of(const std::vector<std::string>& args) {
    try {
        parse_options(args);
    } catch (const CliError& e) {
        return e.message;
    }
    return "";
}

TEST(Options, BothValueFormsAndNegativeValues) {
    const Options o = parse_options({"--outer-strength", "40", "--center=-20,10", "--quality=12.5",
                                     "--depth", "16", "--downsample=2", "in.png", "out.png"});
    ASSERT_EQ(o.params.size(), 3u);
    EXPECT_EQ(o.params[0].option, "outer-strength");
    EXPECT_EQ(o.params[0].index, PARAM_OUTER_STRENGTH);
    EXPECT_EQ(o.params[0].text, "40");
    EXPECT_EQ(o.params[1].index, PARAM_CENTER);
    EXPECT_EQ(o.params[1].text, "-20,10");
    EXPECT_EQ(o.params[2].text, "12.5");
    EXPECT_EQ(o.depth, 16);
    EXPECT_EQ(o.downsample, 2);
    EXPECT_EQ(o.positional, (std::vector<std::string>{"in.png", "out.png"}));
}

TEST(Options, FlagsFramesAndRates) {
    const Options o = parse_options({"--stats", "--frames", "12", "--list-params", "--about", "--chunk=4-6",
                                     "--skip-existing", "--fps", "30000/1001", "--codec", "ffv1"});
    EXPECT_TRUE(o.stats);
    EXPECT_TRUE(o.list_params);
    EXPECT_TRUE(o.about);
    EXPECT_TRUE(o.skip_existing);
    ASSERT_TRUE(o.frames && o.chunk);
    EXPECT_EQ((std::vector<int>{o.frames->first, o.frames->last, o.chunk->first, o.chunk->last}),
              (std::vector<int>{1, 12, 4, 6}));
    EXPECT_EQ(o.fps_num, 30000);
    EXPECT_EQ(o.fps_den, 1001);
    EXPECT_EQ(o.codec, "ffv1");
    EXPECT_FALSE(o.help);

    const Options range = parse_options({"--frames", "1001-1100", "--fps", "23.976"});
    EXPECT_EQ((std::vector<int>{range.frames->first, range.frames->last, range.fps_num, range.fps_den}),
              (std::vector<int>{1001, 1100, 24000, 1001}));
}

TEST(Options, FrameRatesAsVideoTimingsHoldThem) {
    const struct {
        const char* text;
        int num;
        int den;
    } cases[] = {
        {"23.976", 24000, 1001}, {"23.98", 24000, 1001}, {"29.97", 30000, 1001}, {"59.94", 60000, 1001},
        {"47.952", 48000, 1001}, {"119.88", 120000, 1001}, {"14.985", 15000, 1001},
        // Other decimals are what they say.
        {"24", 24, 1}, {"25.0", 250, 10}, {"23.97", 2397, 100}, {"29.9", 299, 10}, {"23.975", 23975, 1000},
        {"12.5", 125, 10}, {"30000/1001", 30000, 1001}, {"2997/125", 2997, 125}, {"0.1", 1, 10},
    };
    for (const auto& c : cases) {
        const Options o = parse_options({"--fps", c.text});
        EXPECT_EQ((std::vector<int>{o.fps_num, o.fps_den}), (std::vector<int>{c.num, c.den})) << c.text;
    }
}

TEST(Options, DoubleDashEndsOptions) {
    const Options o = parse_options({"--", "--in.png", "-out.png"});
    EXPECT_EQ(o.positional, (std::vector<std::string>{"--in.png", "-out.png"}));
}

TEST(Options, RejectsMalformedCommandLines) {
    const struct {
        std::vector<std::string> args;
        const char* message_part;
    } cases[] = {
        {{"--bogus", "1"}, "unknown option '--bogus'"},
        {{"-x"}, "unknown option '-x'"},
        {{"--seed"}, "--seed needs a value"},
        {{"--seed", "--stats"}, "--seed needs a value"},
        {{"--depth", "12"}, "--depth: 12 is not one of 8, 16, 32"},
        {{"--depth=abc"}, "--depth: 'abc' is not a whole number"},
        {{"--downsample", "0"}, "--downsample: 0 is out of range"},
        {{"--frames", "2.5"}, "--frames: '2.5' is not N or FIRST-LAST"},
        {{"--frames", "0"}, "--frames: 0 frames"},
        {{"--frames", "20-10"}, "--frames: 20-10 ends before it starts"},
        {{"--frames", "1-2000000"}, "is more than 1000000 frames"},
        {{"--chunk", "5"}, "--chunk: '5' is not FIRST-LAST"},
        {{"--chunk", "-3-4"}, "--chunk: '-3-4' is not FIRST-LAST"},
        {{"--fps", "0"}, "--fps: '0' is not a frame rate"},
        {{"--fps", "24/0"}, "--fps: '24/0' is not a frame rate"},
        {{"--fps", "5000"}, "--fps: '5000' is not a frame rate"},
        {{"--fps", "1.-5"}, "--fps: '1.-5' is not a frame rate"},
        {{"--fps", "+24"}, "--fps: '+24' is not a frame rate"},
        {{"--fps", "4295.000001"}, "--fps: '4295.000001' is not a frame rate"},
        {{"--fps", "1/1000000000"}, "--fps: '1/1000000000' is not a frame rate"},
        {{"--stats=1"}, "--stats takes no value"},
        {{"--kernels", "avx"}, "--kernels: 'avx' is not one of sse2, avx2, avx512"},
    };
    for (const auto& c : cases) {
        EXPECT_NE(error_of(c.args).find(c.message_part), std::string::npos)
            << c.args[0] << " gave: " << error_of(c.args);
    }
}

TEST(Options, HelpNamesEveryOption) {
    EffectSession session(entryPointFunc);
    const std::string help = help_text(start_effect(session, FrameSize{200, 100, 1}));
    for (const char* name :
         {"--blur-type", "--center", "--outer-strength", "--outer-edge-fade", "--inner-strength",
          "--inner-edge-fade", "--repeat-border", "--ellipse-ratio", "--ellipse-angle", "--quality",
          "--brightness-gain", "--size-variation", "--noise-variation", "--noise-type",
          "--noise-layer", "--seed", "--offset", "--thickness", "--depth", "--downsample",
          "--frames", "--list-params", "--about", "--stats", "--help", "--version"}) {
        EXPECT_NE(help.find(name), std::string::npos) << name;
    }
    // How each value is written follows the declared type.
    for (const char* line : {"  --blur-type zoom|rotation\n", "  --center X,Y\n", "  --outer-strength N\n",
                             "  --repeat-border on|off\n", "  --ellipse-angle DEG\n", "  --quality F\n",
                             "  --size-variation PCT\n", "  --noise-type smooth|block|layer\n",
                             "  --noise-layer FILE\n"}) {
        EXPECT_NE(help.find(line), std::string::npos) << line;
    }
}

TEST(Options, HelpManPageAndCompletionsAgree) {
    EffectSession session(entryPointFunc);
    const ParamTable table = start_effect(session, FrameSize{200, 100, 1});
    const std::string help = help_text(table);
    const std::string man = man_page(table, "9.8.7");
    const std::string bash = bash_completion(table);
    const std::string zsh = zsh_completion(table);
    // Every option --help names (a line starting "  --name").
    std::vector<std::string> names;
    for (size_t at = help.find("\n  --"); at != std::string::npos; at = help.find("\n  --", at + 1)) {
        const size_t start = at + 5;
        names.push_back(help.substr(start, help.find_first_of(" \n", start) - start));
    }
    ASSERT_GE(names.size(), 30u);
    for (const std::string& name : names) {
        std::string dashed;
        for (char c : "--" + name) dashed += c == '-' ? std::string("\\-") : std::string(1, c);
        EXPECT_NE(man.find(".TP\n\\fB" + dashed + "\\fR"), std::string::npos) << name;
        EXPECT_TRUE(bash.find("--" + name + " ") != std::string::npos ||
                    bash.find("--" + name + "'") != std::string::npos)
            << name;
        EXPECT_NE(zsh.find("'--" + name), std::string::npos) << name;
        const OptionDoc* doc = find_option_doc(name);
        const bool flag = doc != nullptr && *doc->value == '\0';
        std::string value = flag ? "" : name == "chunk" ? "=1-16" : "=16";
        if (doc != nullptr && *doc->choices != '\0') {
            value = "=" + std::string(doc->choices).substr(0, std::string(doc->choices).find(' '));
        }
        EXPECT_NO_THROW(parse_options({"--" + name + value})) << name;
    }
    EXPECT_NE(man.find("qel-render 9.8.7"), std::string::npos);
    // Values offered where the option has a fixed set.
    EXPECT_NE(bash.find("--blur-type) mapfile -t COMPREPLY < <(compgen -W 'zoom rotation'"), std::string::npos);
    EXPECT_NE(bash.find("--noise-layer) _qel_render_files \"$cur\""), std::string::npos);
    EXPECT_NE(zsh.find("'--depth=[render bit depth ]:value:(8 16 32)'"), std::string::npos) << zsh;
    std::string codecs = find_option_doc("codec")->choices;
    std::replace(codecs.begin(), codecs.end(), ' ', ',');
    std::string names_listed = video_codec_names();
    names_listed.erase(std::remove(names_listed.begin(), names_listed.end(), ' '), names_listed.end());
    EXPECT_EQ(codecs, names_listed);
}

}  // namespace
