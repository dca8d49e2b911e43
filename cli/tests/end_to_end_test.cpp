// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// Runs the built qel-render on small fixtures and checks the files it writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "cli/effect_driver.h"
#include "cli/image_io.h"
#include "cli/param_options.h"
#include "cli/param_table.h"
#include "cli/pixel_mapping.h"
#include "hostapi/fixed_point.h"
#include "hostcore/host.h"
#include "test_support.h"

extern "C" PF_Err entryPointFunc(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data,
                                 PF_ParamDef* params[], PF_LayerDef* output, void* extra);

namespace {

struct Fixtures {
    ScratchDir dir;
    Fixtures() {
        write_fixture(dir.file("f8.png"), fixture_image(SampleKind::UINT8));
        write_fixture(dir.file("f16.png"), fixture_image(SampleKind::UINT16));
        write_fixture(dir.file("f32.exr"), fixture_image(SampleKind::FLOAT));
    }
};

int opaque_count(const PixelImage& img) {
    int n = 0;
    for (size_t p = 3; p < img.rgba.size(); p += 4) {
        n += img.rgba[p] > 0 ? 1 : 0;
    }
    return n;
}

// Channel values on the 0..1 scale.
std::vector<double> unit_values(const PixelImage& img) {
    std::vector<double> v(img.rgba.begin(), img.rgba.end());
    for (double& x : v) {
        x /= full_scale(img.kind);
    }
    return v;
}

TEST(EndToEnd, RendersTheFixtureAtEachDepth) {
    Fixtures f;
    const struct {
        const char* input;
        const char* output;
        SampleKind kind;
    } cases[] = {
        {"f8.png", "o8.png", SampleKind::UINT8},
        {"f16.png", "o16.png", SampleKind::UINT16},
        {"f32.exr", "o32.exr", SampleKind::FLOAT},
    };
    for (const auto& c : cases) {
        const RunResult r = run_qel_render({"--outer-strength", "6", "--inner-strength=2",
                                            f.dir.file(c.input), f.dir.file(c.output)});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const PixelImage in = read_image(f.dir.file(c.input), "input", kNoMemoryLimit);
        const PixelImage out = read_image(f.dir.file(c.output), "output", kNoMemoryLimit);
        EXPECT_EQ(out.kind, c.kind);
        EXPECT_EQ(out.width, in.width);
        EXPECT_EQ(out.height, in.height);
        EXPECT_GT(opaque_count(out), opaque_count(in)) << c.input << ": nothing was smeared";
    }
}

TEST(EndToEnd, DepthsAgreeOnTheSameInput) {
    Fixtures f;
    for (const char* depth : {"8", "16", "32"}) {
        const std::string out = f.dir.file(std::string("d") + depth + (depth[0] == '3' ? ".exr" : ".png"));
        const RunResult r = run_qel_render({"--depth", depth, "--outer-strength", "5", "--blur-type",
                                            "rotation", f.dir.file("f8.png"), out});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    const std::vector<double> a = unit_values(read_image(f.dir.file("d8.png"), "output", kNoMemoryLimit));
    for (const char* other : {"d16.png", "d32.exr"}) {
        const std::vector<double> b = unit_values(read_image(f.dir.file(other), "output", kNoMemoryLimit));
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); i += 4) {
            // Colour counts only where there is enough alpha to carry it.
            EXPECT_NEAR(a[i + 3], b[i + 3], 2.5 / 255) << other << " pixel " << i / 4;
            if (a[i + 3] > 0.2) {
                for (size_t c = 0; c < 3; ++c) {
                    EXPECT_NEAR(a[i + c], b[i + c], 4.0 / 255) << other << " pixel " << i / 4;
                }
            }
        }
    }
}

TEST(EndToEnd, WithoutBlurTheOutputIsTheInput) {
    Fixtures f;
    for (const char* name : {"f8.png", "f16.png", "f32.exr"}) {
        const std::string out = f.dir.file(std::string("copy_") + name);
        const RunResult r = run_qel_render({f.dir.file(name), out});
        ASSERT_EQ(r.status, 0) << r.err;
        const PixelImage in = read_image(f.dir.file(name), "input", kNoMemoryLimit);
        const PixelImage back = read_image(out, "output", kNoMemoryLimit);
        ASSERT_EQ(back.rgba.size(), in.rgba.size());
        for (size_t i = 0; i < in.rgba.size(); ++i) {
            if (in.rgba[i + 3 - i % 4] == 0 && in.kind == SampleKind::FLOAT) {
                continue;  // OpenEXR keeps no colour under zero alpha
            }
            if (in.kind == SampleKind::UINT16) {
                // 16-bit files pass through the host's 0..32768 range: equal host values.
                EXPECT_EQ(host_integer_from_sample(back.rgba[i], back.kind, 16),
                          host_integer_from_sample(in.rgba[i], in.kind, 16))
                    << name << " element " << i;
            } else {
                EXPECT_NEAR(back.rgba[i], in.rgba[i], in.kind == SampleKind::FLOAT ? 1e-6 : 0.0)
                    << name << " element " << i;
            }
        }
    }
}

TEST(EndToEnd, DownsampleRendersAReducedFrame) {
    Fixtures f;
    const RunResult r = run_qel_render({"--downsample", "2", "--outer-strength", "8",
                                        f.dir.file("f8.png"), f.dir.file("half.png")});
    ASSERT_EQ(r.status, 0) << r.err;
    const PixelImage out = read_image(f.dir.file("half.png"), "output", kNoMemoryLimit);
    EXPECT_EQ(out.width, 12);
    EXPECT_EQ(out.height, 8);
}

// A declared default as a command-line value, for a layer of width × height.
std::string default_value(const PF_ParamDef& def, int width, int height) {
    char text[64];
    switch (def.param_type) {
        case PF_Param_POPUP: {
            std::string choice = popup_choices(def).at(static_cast<size_t>(def.u.pd.dephault - 1));
            std::transform(choice.begin(), choice.end(), choice.begin(), [](unsigned char c) { return std::tolower(c); });
            return choice;
        }
        case PF_Param_CHECKBOX: return def.u.bd.dephault != 0 ? "on" : "off";
        case PF_Param_SLIDER: std::snprintf(text, sizeof text, "%d", def.u.sd.dephault); break;
        case PF_Param_FIX_SLIDER: std::snprintf(text, sizeof text, "%.17g", from_fixed(def.u.fd.dephault)); break;
        case PF_Param_ANGLE: std::snprintf(text, sizeof text, "%.17g", from_fixed(def.u.ad.dephault)); break;
        case PF_Param_FLOAT_SLIDER: std::snprintf(text, sizeof text, "%.9g", def.u.fs_d.dephault); break;
        case PF_Param_POINT:
            std::snprintf(text, sizeof text, "%.17g,%.17g", from_fixed(def.u.td.x_dephault) / 100.0 * width,
                          from_fixed(def.u.td.y_dephault) / 100.0 * height);
            break;
        default: return "";
    }
    return text;
}

// Every parameter the effect declares, given explicitly at its declared
// default, renders exactly as when it is left out: the host's defaults are
// the declared ones.
TEST(EndToEnd, DeclaredDefaultsGivenExplicitlyRenderAsLeftOut) {
    Fixtures f;
    EffectSession session(entryPointFunc);
    const ParamTable table = start_effect(session, FrameSize{24, 16, 1});
    std::vector<std::string> defaults;
    for (const DeclaredParam& p : table.params) {
        const std::string option = option_for_index(p.index);
        if (!option.empty() && p.def.param_type != PF_Param_LAYER) {
            defaults.push_back("--" + option + "=" + default_value(p.def, 24, 16));
        }
    }
    ASSERT_EQ(defaults.size(), 17u);
    for (const char* downsample : {"1", "2"}) {
        SCOPED_TRACE(testing::Message() << "downsample " << downsample);
        const std::vector<std::string> blur = {"--downsample", downsample, "--outer-strength", "9",
                                               "--inner-strength", "4", "--outer-edge-fade", "2"};
        std::vector<std::string> left_out = blur;
        left_out.insert(left_out.end(), {f.dir.file("f16.png"), f.dir.file("left_out.png")});
        std::vector<std::string> explicit_defaults = defaults;  // the blur's own values come later and win
        explicit_defaults.insert(explicit_defaults.end(), blur.begin(), blur.end());
        explicit_defaults.insert(explicit_defaults.end(), {f.dir.file("f16.png"), f.dir.file("explicit.png")});
        const RunResult a = run_qel_render(left_out);
        const RunResult b = run_qel_render(explicit_defaults);
        ASSERT_EQ(a.status, 0) << a.err;
        ASSERT_EQ(b.status, 0) << b.err;
        EXPECT_EQ(file_bytes(f.dir.file("left_out.png")), file_bytes(f.dir.file("explicit.png")));
        EXPECT_NE(file_bytes(f.dir.file("left_out.png")), file_bytes(f.dir.file("f16.png")));
    }
}

TEST(EndToEnd, ListParamsShowsTheEffectsDefinitions) {
    const RunResult r = run_qel_render({"--list-params"});
    ASSERT_EQ(r.status, 0) << r.err;
    EffectSession session(entryPointFunc);
    const ParamTable table = start_effect(session, FrameSize{1920, 1080, 1});
    ASSERT_EQ(table.params.size(), 26u);
    EXPECT_EQ(r.out, list_params_text(table));
}

TEST(EndToEnd, AboutPrintsTheEffectsAboutText) {
    const RunResult r = run_qel_render({"--about"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Skeleton v1.1.0\nEmpty sample for you to mess around with\n");
}

TEST(EndToEnd, HelpAndVersion) {
    const RunResult help = run_qel_render({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: qel-render [OPTIONS] INPUT OUTPUT", 0), 0u);
    const RunResult version = run_qel_render({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("qel-render ", 0), 0u);
    // The licence in one line, as GNU tools name theirs.
    EXPECT_NE(version.out.find("\nLicence Apache-2.0: Apache License, Version 2.0 "
                               "<https://www.apache.org/licenses/LICENSE-2.0>\n"),
              std::string::npos)
        << version.out;
}

TEST(EndToEnd, FramesWriteNumberedFiles) {
    Fixtures f;
    const RunResult r = run_qel_render({"--frames", "3", "--outer-strength", "0:10", "--center=4,4:20,12",
                                        f.dir.file("f8.png"), f.dir.file("anim_##.png")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(f.dir.entries(), (std::vector<std::string>{"anim_01.png", "anim_02.png", "anim_03.png",
                                                         "f16.png", "f32.exr", "f8.png"}));
    // Strength 0 at the first frame: a plain copy; the last frame is blurred.
    EXPECT_EQ(read_image(f.dir.file("anim_01.png"), "output", kNoMemoryLimit).rgba,
              read_image(f.dir.file("f8.png"), "input", kNoMemoryLimit).rgba);
    EXPECT_NE(read_image(f.dir.file("anim_03.png"), "output", kNoMemoryLimit).rgba,
              read_image(f.dir.file("f8.png"), "input", kNoMemoryLimit).rgba);

    const RunResult printf_form = run_qel_render({"--frames=2", f.dir.file("f8.png"), f.dir.file("p_%04d.png")});
    ASSERT_EQ(printf_form.status, 0) << printf_form.err;
    EXPECT_TRUE(file_exists(f.dir.file("p_0001.png")));
    EXPECT_TRUE(file_exists(f.dir.file("p_0002.png")));
    EXPECT_FALSE(file_exists(f.dir.file("p_0003.png")));
}

TEST(EndToEnd, ErrorsExitNonZeroAndWriteNothing) {
    Fixtures f;
    {
        std::FILE* junk = std::fopen(f.dir.file("junk.png").c_str(), "w");
        std::fputs("this is not an image", junk);
        std::fclose(junk);
        junk = std::fopen(f.dir.file("junk.xyz").c_str(), "w");
        std::fputs("nor is this", junk);
        std::fclose(junk);
    }
    const std::vector<std::string> before = f.dir.entries();
    const std::string in = f.dir.file("f8.png");
    const std::string out = f.dir.file("out.png");
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{f.dir.file("missing.png"), out}, "no such file"},
        {{f.dir.file("junk.png"), out}, "not a PNG file"},
        {{f.dir.file("junk.xyz"), out}, "unsupported or unreadable image"},
        {{in, f.dir.file("out.xyz")}, "unsupported image format"},
        {{"--outer-strength", "5000", in, out}, "Outer Blur Strength (valid 0 to 2000)"},
        {{"--ellipse-ratio=0.5", in, out}, "Ratio (valid 1 to 5)"},
        {{"--size-variation", "101", in, out}, "Size Variation (valid 0 to 100 %)"},
        {{"--quality", "abc", in, out}, "--quality: 'abc' is not a number"},
        {{"--center", "1;2", in, out}, "--center: '1;2' is not X,Y"},
        {{"--blur-type", "spiral", in, out}, "not one of zoom|rotation"},
        {{"--noise-type=layer", "--noise-layer", f.dir.file("nothing.png"), in, out}, "noise layer"},
        {{"--noise-type=layer", "--noise-layer", f.dir.file("junk.png"), in, out}, "noise layer"},
        {{in, f.dir.file("no/such/folder/out.png")}, "does not exist"},
        {{in, f.dir.path}, "is a folder"},
        {{"--outer-strength", "1:5", in, out}, "START:END and keyframes need an animation"},
        {{"--outer-strength", "1=0,5=10", in, out}, "START:END and keyframes need an animation"},
        {{"--frames", "2", in, out}, "an animation needs a frame number in OUTPUT"},
        {{"--depth", "24", in, out}, "--depth: 24 is not one of 8, 16, 32"},
        {{"--nonsense", in, out}, "unknown option"},
        {{in}, "expected INPUT and OUTPUT"},
    };
    for (const auto& c : cases) {
        const RunResult r = run_qel_render(c.args);
        EXPECT_NE(r.status, 0) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << "expected '" << c.message << "', got: " << r.err;
        EXPECT_EQ(f.dir.entries(), before) << c.message;  // no output, no temporary file
    }
}

TEST(EndToEnd, MismatchedNoiseLayerWarnsAndRenders) {
    Fixtures f;
    PixelImage small = fixture_image(SampleKind::UINT8);
    small.width = 12;
    small.height = 8;
    small.rgba.resize(12 * 8 * 4);
    write_fixture(f.dir.file("small.png"), small);
    const RunResult r = run_qel_render({"--noise-type", "layer", "--noise-layer", f.dir.file("small.png"),
                                        "--noise-variation", "100", "--outer-strength", "6",
                                        f.dir.file("f8.png"), f.dir.file("out.png")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("warning: noise layer"), std::string::npos) << r.err;
    EXPECT_TRUE(file_exists(f.dir.file("out.png")));

    // A layer of the input's size is used: with full noise variation, a
    // transparent layer (noise 0) and an opaque white one (noise 1) differ.
    PixelImage clear = fixture_image(SampleKind::UINT8);
    std::fill(clear.rgba.begin(), clear.rgba.end(), 0.0f);
    PixelImage white = clear;
    std::fill(white.rgba.begin(), white.rgba.end(), 255.0f);
    write_fixture(f.dir.file("clear.png"), clear);
    write_fixture(f.dir.file("white.png"), white);
    for (const char* layer : {"clear", "white"}) {
        const RunResult used = run_qel_render(
            {"--noise-type", "layer", "--noise-layer", f.dir.file(std::string(layer) + ".png"),
             "--noise-variation", "100", "--outer-strength", "6", f.dir.file("f8.png"),
             f.dir.file(std::string("by_") + layer + ".png")});
        EXPECT_EQ(used.status, 0) << used.err;
        EXPECT_EQ(used.err, "");
    }
    EXPECT_NE(read_image(f.dir.file("by_clear.png"), "output", kNoMemoryLimit).rgba,
              read_image(f.dir.file("by_white.png"), "output", kNoMemoryLimit).rgba);
}

TEST(EndToEnd, NotesAndStatsGoToStderr) {
    Fixtures f;
    const RunResult jpeg = run_qel_render({f.dir.file("f16.png"), f.dir.file("o.jpg")});
    EXPECT_EQ(jpeg.status, 0) << jpeg.err;
    EXPECT_NE(jpeg.err.find("writing 8-bit integers"), std::string::npos) << jpeg.err;

    const RunResult stats = run_qel_render({"--stats", "--outer-strength", "4", f.dir.file("f8.png"),
                                            f.dir.file("s.png")});
    EXPECT_EQ(stats.status, 0) << stats.err;
    for (const char* stage : {"read input", "smart pre-render", "smart render", "write output", "total",
                              "resample to polar", "smear", "resample to image"}) {
        EXPECT_NE(stats.err.find(stage), std::string::npos) << stage;
    }
}

}  // namespace
