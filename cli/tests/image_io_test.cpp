// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include <gtest/gtest.h>

#include <OpenImageIO/imageio.h>
#include <png.h>

#include <cmath>

#include "cli/cli_error.h"
#include "cli/downsample.h"
#include "cli/image_io.h"
#include "cli/pixel_mapping.h"
#include "test_support.h"

namespace {

// Integer host values have a full scale of 255 at depth 8 and 32768 at depth 16. Samples are
// scaled to that and rounded to nearest: 32767 of 65535 gives 16383.75, so 16384, and 0.5 gives
// 127.5, so 128. Float samples beyond the range are clamped, 2.0 to full scale and -1.0 to 0, and
// NaN becomes 0.
TEST(PixelMapping, FileToHostTable) {
    const struct {
        float file;
        SampleKind kind;
        int depth;
        int host;
    } cases[] = {
        {0, SampleKind::UINT8, 8, 0},         {255, SampleKind::UINT8, 8, 255},
        {77, SampleKind::UINT8, 8, 77},       {255, SampleKind::UINT8, 16, 32768},
        {1, SampleKind::UINT8, 16, 129},      // 128.5 rounds up
        {65535, SampleKind::UINT16, 16, 32768}, {1, SampleKind::UINT16, 16, 1},  // 0.50001
        {32767, SampleKind::UINT16, 16, 16384}, {65535, SampleKind::UINT16, 8, 255},
        {0.5f, SampleKind::FLOAT, 8, 128},    {2.0f, SampleKind::FLOAT, 16, 32768},
        {-1.0f, SampleKind::FLOAT, 8, 0},     {std::nanf(""), SampleKind::FLOAT, 8, 0},
        {std::nanf(""), SampleKind::FLOAT, 16, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(host_integer_from_sample(c.file, c.kind, c.depth), c.host)
            << c.file << " at depth " << c.depth;
    }
    // Float host values are the sample divided by its kind's full scale. Float samples pass
    // unchanged and are not clamped, so 3.5 stays 3.5.
    EXPECT_EQ(host_float_from_sample(255, SampleKind::UINT8), 1.0f);
    EXPECT_EQ(host_float_from_sample(51, SampleKind::UINT8), 51.0f / 255.0f);
    EXPECT_EQ(host_float_from_sample(65535, SampleKind::UINT16), 1.0f);
    EXPECT_EQ(host_float_from_sample(3.5f, SampleKind::FLOAT), 3.5f);
}

TEST(PixelMapping, EverySixteenBitHostValueSurvivesTheFileMapping) {
    // The range includes 32768, which is full scale at this depth, so there are 32769 values to
    // try.
    for (int h = 0; h <= 32768; ++h) {
        const float file = sample_from_host(h, 16, SampleKind::UINT16);
        // The file value is h scaled by 65535 / 32768 and rounded half up. For h = 16384 that is
        // 32767.5, stored as 32768; on the way back it gives 16384.25, which rounds to 16384
        // again.
        ASSERT_EQ(file, std::floor(h * 65535.0 / 32768.0 + 0.5)) << h;
        ASSERT_EQ(host_integer_from_sample(file, SampleKind::UINT16, 16), h) << h;
    }
    for (int h = 0; h <= 255; ++h) {
        ASSERT_EQ(sample_from_host(h, 8, SampleKind::UINT8), static_cast<float>(h));
    }
}

TEST(ImageIo, SixteenBitPngReadsBackToTheSameHostValues) {
    ScratchDir dir;
    // Every 16-bit host value 0..32768 once, spread over the four channels.
    const int w = 97, h = 85;
    // 97 x 85 pixels with four channels give 32980 samples, just enough for the 32769 different
    // values; the last 211 start again from 0.
    hostcore::World world = hostcore::make_world(16, w, h);
    int v = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            PF_Pixel16& p = world.at<PF_Pixel16>(x, y);
            // One v++ for each statement keeps the order of the channels defined.
            p.red = static_cast<A_u_short>(v++ % 32769);
            p.green = static_cast<A_u_short>(v++ % 32769);
            p.blue = static_cast<A_u_short>(v++ % 32769);
            p.alpha = static_cast<A_u_short>(v++ % 32769);
        }
    }
    ASSERT_GT(v, 32768);
    const std::string path = dir.file("all.png");
    // The plan comes first because it picks the sample kind from the file name and depth; the
    // world is then converted to that kind, and both go to write_image.
    const OutputPlan plan = plan_output(path, 16);
    ASSERT_EQ(plan.kind, SampleKind::UINT16);
    EXPECT_TRUE(plan.note.empty());
    write_image(path, image_from_world(world, plan.kind), plan);

    const PixelImage back = read_image(path, "input", kNoMemoryLimit);
    EXPECT_EQ(back.kind, SampleKind::UINT16);
    // Comparing worlds and not file samples puts both mappings and the PNG writer and reader into
    // the round trip.
    hostcore::World again = world_from_image(back, 16);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const PF_Pixel16& a = world.at<PF_Pixel16>(x, y);
            const PF_Pixel16& b = again.at<PF_Pixel16>(x, y);
            ASSERT_EQ(a.red, b.red);
            ASSERT_EQ(a.green, b.green);
            ASSERT_EQ(a.blue, b.blue);
            ASSERT_EQ(a.alpha, b.alpha);  // straight colour: alpha does not touch colour
        }
    }
}

TEST(ImageIo, PngKeepsStraightColourUnderLowAlpha) {
    ScratchDir dir;
    PixelImage img;
    img.width = 2;
    img.height = 1;
    img.kind = SampleKind::UINT8;
    // Both pixels would suffer if colour were multiplied by alpha on the way: 200 at alpha 3 would
    // be stored as 2 and come back as 170, and the colour at alpha 0 would be lost.
    img.rgba = {200, 100, 50, 3, 10, 20, 30, 0};
    write_fixture(dir.file("a.png"), img);
    EXPECT_EQ(read_image(dir.file("a.png"), "input", kNoMemoryLimit).rgba, img.rgba);
}

TEST(ImageIo, ExrIsAssociatedOnDiskAndStraightInside) {
    ScratchDir dir;
    PixelImage img;
    img.width = 3;
    img.height = 1;
    img.kind = SampleKind::FLOAT;
    // Three pixels: half transparent with a blue above 1, fully transparent with colour, and
    // opaque.
    img.rgba = {0.8f, 0.4f, 2.0f, 0.5f, 0.3f, 0.2f, 0.1f, 0.0f, 0.25f, 0.5f, 1.0f, 1.0f};
    write_fixture(dir.file("a.exr"), img);

    // On disk: colour multiplied by alpha.
    auto in = OIIO::ImageInput::open(dir.file("a.exr"));
    ASSERT_TRUE(in);
    std::vector<float> raw(12);
    // Reading through OpenImageIO directly shows the stored values before read_image turns them
    // back: 0.8 x 0.5 = 0.4 for red and 2.0 x 0.5 = 1.0 for blue.
    ASSERT_TRUE(in->read_image(0, 0, 0, 4, OIIO::TypeDesc::FLOAT, raw.data()));
    EXPECT_FLOAT_EQ(raw[0], 0.4f);
    EXPECT_FLOAT_EQ(raw[2], 1.0f);
    EXPECT_FLOAT_EQ(raw[4], 0.0f);  // colour under zero alpha is not kept by the format

    const PixelImage back = read_image(dir.file("a.exr"), "input", kNoMemoryLimit);
    // Reading divides colour by alpha, so 0.4 / 0.5 is 0.8 again. The second pixel has no alpha to
    // divide by and comes back as zeros.
    const std::vector<float> expect = {0.8f, 0.4f, 2.0f, 0.5f, 0, 0, 0, 0, 0.25f, 0.5f, 1.0f, 1.0f};
    // A fatal check, because the loop below indexes back.rgba by the expected size.
    ASSERT_EQ(back.rgba.size(), expect.size());
    for (size_t i = 0; i < expect.size(); ++i) {
        EXPECT_NEAR(back.rgba[i], expect[i], 1e-6) << i;
    }
}

TEST(ImageIo, FilesWithoutAlphaAreOpaqueAndGreyFillsAllColours) {
    ScratchDir dir;
    // A PixelImage has four channels, so the grey file with a single channel is written through
    // OpenImageIO itself.
    OIIO::ImageSpec spec(2, 1, 1, OIIO::TypeDesc::UINT8);
    auto out = OIIO::ImageOutput::create(dir.file("g.png"));
    ASSERT_TRUE(out && out->open(dir.file("g.png"), spec));
    const unsigned char px[2] = {10, 240};
    // The file has to be closed before it is read back, and close is reached only if the write
    // succeeded.
    ASSERT_TRUE(out->write_image(OIIO::TypeDesc::UINT8, px) && out->close());
    const PixelImage img = read_image(dir.file("g.png"), "input", kNoMemoryLimit);
    // Each grey value is copied to red, green and blue, and the absent alpha reads as 255, the
    // full scale of 8 bits.
    EXPECT_EQ(samples_of(img), (std::vector<float>{10, 10, 10, 255, 240, 240, 240, 255}));
}

// A note is expected wherever the file's kind differs from the render's depth, in either
// direction: 32 bits into PNG drops to UINT16, while 8 bits into OpenEXR becomes FLOAT.
TEST(ImageIo, OutputPlanKeepsTheDepthWhereTheFormatHoldsIt) {
    ScratchDir dir;
    const struct {
        const char* name;
        int depth;
        SampleKind kind;
        bool note;
    } cases[] = {
        {"a.png", 8, SampleKind::UINT8, false},   {"a.png", 16, SampleKind::UINT16, false},
        {"a.png", 32, SampleKind::UINT16, true},  {"a.tif", 32, SampleKind::FLOAT, false},
        {"a.tif", 16, SampleKind::UINT16, false}, {"a.exr", 32, SampleKind::FLOAT, false},
        {"a.exr", 8, SampleKind::FLOAT, true},    {"a.jpg", 16, SampleKind::UINT8, true},
    };
    for (const auto& c : cases) {
        const OutputPlan plan = plan_output(dir.file(c.name), c.depth);
        EXPECT_EQ(plan.kind, c.kind) << c.name << " " << c.depth;
        EXPECT_EQ(!plan.note.empty(), c.note) << c.name << " " << c.depth << ": " << plan.note;
    }
    // Besides the kind, the plan says whether colour is stored multiplied by alpha, as in OpenEXR,
    // and whether the format has alpha, which JPEG does not.
    EXPECT_TRUE(plan_output(dir.file("a.exr"), 32).associated);
    EXPECT_FALSE(plan_output(dir.file("a.jpg"), 8).alpha);
}

TEST(ImageIo, FailuresThrowAndLeaveNothing) {
    ScratchDir dir;
    EXPECT_THROW(read_image(dir.file("missing.png"), "input", kNoMemoryLimit), CliError);
    EXPECT_THROW(plan_output(dir.file("a.unknownformat"), 8), CliError);
    EXPECT_THROW(plan_output(dir.file("no/such/folder/a.png"), 8), CliError);
    // The two plan_output calls throw before any output file exists, so the folder is still empty.
    EXPECT_TRUE(dir.entries().empty());
}

TEST(Downsample, AveragesBlocksWeightedByAlpha) {
    PixelImage img;
    img.width = 3;
    img.height = 2;
    img.kind = SampleKind::UINT8;
    // Block (0..1, 0..1): one opaque red pixel and three transparent white ones.
    img.rgba = {255, 0, 0, 255, 255, 255, 255, 0, 9, 9, 9, 255,
                255, 255, 255, 0, 255, 255, 255, 0, 3, 3, 3, 255};
    // Sizes round up, so 3 x 2 at factor 2 gives 2 x 1, and the second block is cut to one column.
    // Its average is over the two pixels it has: (9 + 3) / 2 = 6, with alpha still 255.
    const PixelImage half = downsample_image(img, 2);
    ASSERT_EQ(half.width, 2);
    ASSERT_EQ(half.height, 1);
    // Weighting by alpha keeps the transparent white out of the red. Alpha itself is the plain
    // mean, 255 / 4 = 63.75, and is not rounded although the kind is UINT8.
    EXPECT_EQ(std::vector<float>(half.rgba.begin(), half.rgba.begin() + 4),
              (std::vector<float>{255, 0, 0, 63.75f}));
    // The right edge block holds only the last column.
    EXPECT_EQ(std::vector<float>(half.rgba.begin() + 4, half.rgba.end()),
              (std::vector<float>{6, 6, 6, 255}));
}

}  // namespace

namespace {

// The libpng reader gives what OpenImageIO's PNG reader gives, for every
// channel layout at 8 and 16 bits, and for palette images with transparency.
TEST(ImageIo, PngReaderMatchesOpenImageIo) {
    // Each file is read twice, by read_image and by read_image_with_oiio, and the samples must be
    // exactly equal, with no tolerance.
    ScratchDir dir;
    const int w = 19, h = 7;
    for (int channels = 1; channels <= 4; ++channels) {
        for (OIIO::TypeDesc type : {OIIO::TypeDesc::UINT8, OIIO::TypeDesc::UINT16}) {
            const std::string path = dir.file("c" + std::to_string(channels) + "_" + type.c_str() + ".png");
            OIIO::ImageSpec spec(w, h, channels, type);
            // Alpha is the last channel of the two layouts that have it. Marking it unassociated
            // tells OpenImageIO that the colours are already straight, so it does not convert them
            // by alpha while writing.
            if (channels == 2 || channels == 4) {
                spec.alpha_channel = channels - 1;
                spec.attribute("oiio:UnassociatedAlpha", 1);
            }
            std::vector<uint16_t> values(static_cast<size_t>(w) * h * channels);
            for (size_t i = 0; i < values.size(); ++i) {
                // The multiplier is odd, so at 16 bits the at most 19 x 7 x 4 = 532 values are all
                // different and a swapped channel or shifted row shows.
                values[i] = static_cast<uint16_t>((i * 7919u) % (type == OIIO::TypeDesc::UINT8 ? 256u : 65536u));
            }
            auto out = OIIO::ImageOutput::create(path);
            ASSERT_TRUE(out && out->open(path, spec));
            ASSERT_TRUE(out->write_image(OIIO::TypeDesc::UINT16, values.data()));
            out->close();
            const PixelImage mine = read_image(path, "input", kNoMemoryLimit);
            const PixelImage theirs = read_image_with_oiio(path, "input", kNoMemoryLimit);
            EXPECT_EQ(mine.width, theirs.width);
            EXPECT_EQ(mine.height, theirs.height);
            EXPECT_EQ(mine.kind, theirs.kind) << path;
            EXPECT_EQ(mine.rgba, theirs.rgba) << path;
        }
    }
    // Two bits per pixel: a palette with transparency, and grey.
    for (const int colour_type : {PNG_COLOR_TYPE_PALETTE, PNG_COLOR_TYPE_GRAY}) {
        const std::string path = dir.file("low" + std::to_string(colour_type) + ".png");
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_init_io(png, f);
        // libpng is used directly here to set a bit depth of 2, which packs four pixels into a
        // byte.
        png_set_IHDR(png, info, w, h, 2, colour_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        if (colour_type == PNG_COLOR_TYPE_PALETTE) {
            png_color palette[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {90, 80, 70}};
            // Only the first two of the four palette entries get an alpha; PNG treats the entries
            // beyond the list as opaque.
            png_byte alpha[2] = {0, 128};
            png_set_PLTE(png, info, palette, 4);
            png_set_tRNS(png, info, alpha, 2, nullptr);
        }
        // The palette and its transparency must be set before this call, which writes the header
        // chunks that come ahead of the pixels.
        png_write_info(png, info);
        // 19 pixels of 2 bits are 38 bits, so (38 + 7) / 8 = 5 bytes; the last two bits of a row
        // are padding.
        std::vector<png_byte> row((w * 2 + 7) / 8);
        for (int y = 0; y < h; ++y) {
            // The first byte, 0x1b, is 00 01 10 11 in binary and so uses all four values in turn;
            // the steps by row and byte vary the pattern, and the cast keeps the low 8 bits.
            for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<png_byte>(0x1b * (y + 1) + 0x47 * i);
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        // Closing flushes the buffered bytes to disk, which has to happen before the two readers
        // open the path.
        std::fclose(f);
        const PixelImage mine = read_image(path, "input", kNoMemoryLimit);
        const PixelImage theirs = read_image_with_oiio(path, "input", kNoMemoryLimit);
        EXPECT_EQ(mine.kind, theirs.kind) << path;
        EXPECT_EQ(mine.rgba, theirs.rgba) << path;
    }
}

}  // namespace
