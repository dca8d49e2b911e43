// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// qel-render on the files a careless or hostile user hands it (made by the
// project's own recipes, cli/tools/hostile_inputs): each is refused with a
// message that names it, or rendered with a warning for what is left out,
// without leaving a file behind and without spending memory the file does
// not justify.
#include <gtest/gtest.h>

#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli/image_io.h"
#include "cli/tools/hostile_inputs.h"
#include "test_support.h"

namespace {

// Far below what the files declare (4 to 13 GB before they were checked),
// above what loading the image libraries takes, with or without sanitizers.
constexpr long kLittleMemoryKb = 512 * 1024;

struct HostileFiles {
    ScratchDir dir;
    std::vector<std::string> names;
    HostileFiles() {
        for (const HostileInput& input : write_hostile_inputs(dir.path, 16)) {
            names.push_back(input.name);
        }
    }
};

TEST(HostileFiles, EachIsRefusedOrRenderedWithAWordAndLeavesNothingBehind) {
    HostileFiles h;
    const std::vector<std::string> before = h.dir.entries();
    const auto in = [&](const std::string& name) { return h.dir.file(name); };
    const std::string out = h.dir.file("out.png");
    const struct {
        std::vector<std::string> args;
        int status;
        const char* message;  // on stderr
    } cases[] = {
        // Size bombs: refused before their pixels cost what they declare.
        {{in("png_declares_16384.png"), out}, 1, "declares 16384 x 16384 pixels, more than its 68 bytes can hold"},
        {{in("exr_declares_16384_8ch.exr"), out}, 1, "cannot read its pixels"},
        {{in("tiff_declares_16384.tif"), out}, 1, "cannot read its pixels"},
        {{in("exr_attribute_declares_2gb.exr"), out}, 1,
         "damaged or cut off (its header's 'notes' declares 2147418112 bytes, more than the file holds)"},
        {{in("exr_offsets_past_end.exr"), out}, 1,
         "damaged or cut off (its header declares 4000000 chunks of pixels, more than the file holds)"},
        {{in("exr_deep.exr"), out}, 1, "a deep image (several samples a pixel), which qel-render does not read"},
        {{in("exr_tall_tile.exr"), out}, 1,
         "damaged or cut off (its tiles of 4 x 67108864 pixels are larger than its picture of 4 x 1)"},
        {{"--noise-type=layer", "--noise-layer", in("png_declares_16384.png"), in("thin_70000x1.png"), out},
         1, "noise layer"},
        {{"--memory-limit", "64", in("png_declares_16384.png"), out}, 1, "cut off or damaged"},
        {{in("png_huge_text_chunk.png"), out}, 1, "not a PNG file it can read"},
        {{"--memory-limit", "64", in("gif_declares_20000.gif"), out}, 1,
         "20000 x 20000 pixels need 7630 MB, more than the memory limit of 64 MB"},
        // Options are checked before the input is read.
        {{"--quality", "0", in("png_declares_16384.png"), out}, 1, "--quality: 0 is out of range"},
        {{in("png_declares_16384.png"), h.dir.file("out.xyz")}, 1, "output '"},
        // Not what the name says, or not a file at all: refused at once.
        {{in("zeros.png"), out}, 1, "not a PNG file (it does not start as one)"},
        {{"/dev/zero", out}, 1, "not a regular file"},
        {{"-", out}, 1, "standard input is not supported"},
        {{in("png_truncated.png"), "-"}, 1, "standard output is not supported"},
        // Damaged pixels are an error, not a black or grey render.
        {{in("png_truncated.png"), out}, 1, "cannot read its pixels"},
        {{in("png_interlaced_truncated.png"), out}, 1, "cannot read its pixels"},
        {{in("png_interlaced_bad_filter.png"), out}, 1, "cannot read its pixels"},
        {{in("tiff_truncated_strips.tif"), out}, 1, "cannot read its pixels"},
        {{in("jpeg_truncated.jpg"), out}, 1, "cannot read its pixels"},
        {{in("jpeg_progressive_truncated.jpg"), out}, 1, "cannot read its pixels"},
        // Beyond the memory limit or the output format: refused before rendering.
        {{"--memory-limit", "256", "--outer-strength", "20", in("thin_1x70000.png"), out}, 1,
         "needs more than the memory limit of 256 MB (raise it with --memory-limit MB)"},
        {{in("thin_70000x1.png"), h.dir.file("out.jpg")}, 1, "jpeg files hold at most 65500 pixels across"},
        {{in("webp_plain.webp"), h.dir.file("out.jp2")}, 1, "jpeg2000 output needs at least 32 pixels"},
        // What a file holds beyond one image: rendered, with a warning.
        {{in("exr_two_parts.exr"), out}, 0, "holds 2 images; only the first is rendered"},
        {{in("tiff_two_channels.tif"), out}, 0, "channel(s) G not used"},
        {{in("exr_data_window.exr"), out}, 0, "lie in a larger or shifted frame, which png files do not hold"},
    };
    for (const auto& c : cases) {
        const RunResult r = run_qel_render(c.args);
        EXPECT_EQ(r.status, c.status) << c.message << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << "expected '" << c.message << "', got: " << r.err;
        EXPECT_LT(r.peak_kb, kLittleMemoryKb) << c.message;
        std::vector<std::string> now = h.dir.entries();
        if (c.status == 0) {  // the output and nothing else
            now.erase(std::remove(now.begin(), now.end(), "out.png"), now.end());
        }
        EXPECT_EQ(now, before) << c.message;
    }
}

TEST(HostileFiles, TiledWebPAndGifFilesReadAsTheirPlainCounterparts) {
    HostileFiles h;
    for (const auto& [plain, tiled] : {std::pair{"tiff_strips.tif", "tiff_tiled.tif"},
                                       std::pair{"exr_scanlines.exr", "exr_tiled.exr"}}) {
        const PixelImage a = read_image(h.dir.file(plain), "input", kNoMemoryLimit);
        const PixelImage b = read_image(h.dir.file(tiled), "input", kNoMemoryLimit);
        EXPECT_EQ(b.width, a.width) << tiled;
        EXPECT_EQ(b.height, a.height) << tiled;
        EXPECT_EQ(samples_of(b), samples_of(a)) << tiled;
    }
    const PixelImage webp = read_image(h.dir.file("webp_plain.webp"), "input", kNoMemoryLimit);
    EXPECT_EQ(webp.width, 40);
    const PixelImage gif = read_image(h.dir.file("gif_transparent.gif"), "input", kNoMemoryLimit);
    EXPECT_TRUE(gif.notes.empty()) << gif.notes.front();
    float least_alpha = 255;  // its transparent half
    for (size_t i = 3; i < gif.rgba.size(); i += 4) {
        least_alpha = std::min(least_alpha, gif.rgba[i]);
    }
    EXPECT_EQ(least_alpha, 0.0f);
}

TEST(HostileFiles, DataAndDisplayWindowsSurviveAnOpenExrRender) {
    HostileFiles h;
    const std::string out = h.dir.file("out.exr");
    const RunResult r = run_qel_render({"--outer-strength", "10", h.dir.file("exr_data_window.exr"), out});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
    auto file = OIIO::ImageInput::open(out);
    ASSERT_TRUE(file);
    const OIIO::ImageSpec& spec = file->spec();
    EXPECT_EQ((std::vector<int>{spec.x, spec.y, spec.width, spec.height}), (std::vector<int>{-50, -30, 100, 60}));
    EXPECT_EQ((std::vector<int>{spec.full_x, spec.full_y, spec.full_width, spec.full_height}),
              (std::vector<int>{0, 0, 160, 120}));
}

}  // namespace
