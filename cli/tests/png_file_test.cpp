// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// The PNG writer's files, read back through libpng, and the plain way of
// reading against libpng's, on files of every layout and row filter and on
// damaged and unusual ones.
#include <gtest/gtest.h>

#include <omp.h>
#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "cli/cli_error.h"
#include "cli/png_file.h"
#include "test_support.h"

namespace {

using Bytes = std::string;

// What reading a file gave: its image, or the message it was refused with.
struct Outcome {
    std::string error;
    int width = 0;
    int height = 0;
    SampleKind kind = SampleKind::UINT8;
    std::vector<float> rgba;
    bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
    return out << (o.error.empty() ? std::to_string(o.width) + " x " + std::to_string(o.height) : o.error);
}

Outcome read_with(const std::string& path, PngReading way, uint64_t max_bytes = kNoMemoryLimit) {
    Outcome o;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        o.error = "cannot open";
        return o;
    }
    try {
        const PixelImage image = read_png_file(f, path, "input", max_bytes, way);
        o.width = image.width;
        o.height = image.height;
        o.kind = image.kind;
        o.rgba = samples_of(image);
    } catch (const CliError& e) {
        o.error = e.message;
    }
    std::fclose(f);
    return o;
}

void save(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

uint32_t be32(const Bytes& b, size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) << 24 | static_cast<uint8_t>(b[at + 1]) << 16 |
           static_cast<uint8_t>(b[at + 2]) << 8 | static_cast<uint8_t>(b[at + 3]);
}

Bytes be32_bytes(uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

Bytes chunk(const char* type, const Bytes& data) {
    const Bytes typed = std::string(type, 4) + data;
    return be32_bytes(static_cast<uint32_t>(data.size())) + typed +
           be32_bytes(static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(typed.data()),
                                                  static_cast<uInt>(typed.size()))));
}

Bytes zlib_of(const Bytes& raw, int window_bits = 15) {
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY);
    Bytes out(deflateBound(&z, raw.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
    z.avail_in = static_cast<uInt>(raw.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

Bytes inflated(const Bytes& stream) {
    z_stream z{};
    inflateInit(&z);
    Bytes out;
    char buffer[1 << 16];
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
    z.avail_in = static_cast<uInt>(stream.size());
    int ret = Z_OK;
    while (ret == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        ret = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - z.avail_out);
    }
    const bool whole = ret == Z_STREAM_END && z.avail_in == 0;
    inflateEnd(&z);
    return whole ? out : "not one whole zlib stream";
}

// A sample value that differs from its neighbours in every direction, so
// that each row filter leaves something to undo.
uint16_t pattern(uint32_t x, uint32_t y, int c, bool sixteen) {
    const uint32_t v = (x * 131 + y * 71 + static_cast<uint32_t>(c) * 29 + x * y * 7) * 2654435761u;
    return static_cast<uint16_t>(sixteen ? v >> 16 : v >> 24);
}

// A non-interlaced file written by libpng with the filter(s) asked for.
void write_with_libpng(const std::string& path, uint32_t width, uint32_t height, int colour_type, int channels,
                       bool sixteen, int filters) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, width, height, sixteen ? 16 : 8, colour_type, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, filters);
    png_write_info(png, info);
    std::vector<png_byte> row(width * channels * (sixteen ? 2 : 1));
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            for (int c = 0; c < channels; ++c) {
                const uint16_t v = pattern(x, y, c, sixteen);
                const size_t i = static_cast<size_t>(x) * channels + c;
                if (sixteen) {
                    row[2 * i] = static_cast<png_byte>(v >> 8);
                    row[2 * i + 1] = static_cast<png_byte>(v & 0xff);
                } else {
                    row[i] = static_cast<png_byte>(v);
                }
            }
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

TEST(PngFile, PlainWayReadsEveryLayoutAndRowFilterAsLibpngDoes) {
    ScratchDir dir;
    const struct {
        int colour_type;
        int channels;
    } layouts[] = {{PNG_COLOR_TYPE_GRAY, 1}, {PNG_COLOR_TYPE_GRAY_ALPHA, 2}, {PNG_COLOR_TYPE_RGB, 3},
                   {PNG_COLOR_TYPE_RGB_ALPHA, 4}};
    const int filters[] = {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVG, PNG_FILTER_PAETH,
                           PNG_ALL_FILTERS};
    for (const auto& layout : layouts) {
        for (const bool sixteen : {false, true}) {
            for (const int filter : filters) {
                for (const uint32_t width : {1u, 3u, 37u}) {
                    const uint32_t height = 9;
                    const std::string path = dir.file("f.png");
                    write_with_libpng(path, width, height, layout.colour_type, layout.channels, sixteen, filter);
                    const std::string name = "colour type " + std::to_string(layout.colour_type) +
                                             (sixteen ? ", 16" : ", 8") + " bits, filters " +
                                             std::to_string(filter) + ", width " + std::to_string(width);
                    const Outcome plain = read_with(path, PngReading::PLAIN);
                    ASSERT_EQ(plain.error, "") << name;
                    ASSERT_EQ(plain, read_with(path, PngReading::LIBPNG)) << name;
                    // And the values written, independently of either reader.
                    const float full = sixteen ? 65535.0f : 255.0f;
                    for (uint32_t y = 0; y < height; ++y) {
                        for (uint32_t x = 0; x < width; ++x) {
                            const float* p = &plain.rgba[(static_cast<size_t>(y) * width + x) * 4];
                            const int c_alpha = layout.channels == 2 ? 1 : 3;
                            for (int c = 0; c < 3; ++c) {
                                ASSERT_EQ(p[c], pattern(x, y, layout.channels < 3 ? 0 : c, sixteen)) << name;
                            }
                            ASSERT_EQ(p[3], layout.channels % 2 == 0 ? pattern(x, y, c_alpha, sixteen) : full)
                                << name;
                        }
                    }
                }
            }
        }
    }
}

// The image data of a 40 × 30 file of 8-bit samples, each row with filter
// type `filter`, which need not be one PNG defines.
Bytes plain_rows(int filter = 0, int channels = 4) {
    Bytes raw;
    for (uint32_t y = 0; y < 30; ++y) {
        raw.push_back(static_cast<char>(filter));
        for (uint32_t x = 0; x < 40; ++x) {
            for (int c = 0; c < channels; ++c) {
                raw.push_back(static_cast<char>(pattern(x, y, c, false)));
            }
        }
    }
    return raw;
}

// A 40 × 30 file of 8-bit samples (RGBA unless said): its header, then
// `middle` (the image data chunks and whatever is around them), then IEND.
Bytes plain_file(const Bytes& middle, int colour_type = 6) {
    Bytes ihdr = be32_bytes(40) + be32_bytes(30);
    ihdr += std::string({8, static_cast<char>(colour_type), 0, 0, 0});
    return "\x89PNG\r\n\x1a\n" + chunk("IHDR", ihdr) + middle + chunk("IEND", "");
}

// The zlib stream of plain_rows() as two IDAT chunks.
Bytes two_idats(const Bytes& stream) {
    const size_t half = stream.size() / 2;
    return chunk("IDAT", stream.substr(0, half)) + chunk("IDAT", stream.substr(half));
}

TEST(PngFile, DamagedAndUnusualFilesAreReadOrRefusedAsLibpngDoes) {
    ScratchDir dir;
    const Bytes stream = zlib_of(plain_rows());
    const Bytes good = plain_file(two_idats(stream));
    const auto damaged = [&](size_t at) {
        Bytes b = good;
        b[at] = static_cast<char>(b[at] ^ 0x10);
        return b;
    };
    const size_t first_idat_data = 8 + 25 + 8;
    const struct {
        const char* name;
        Bytes file;
        bool plain_way;                   // the plain way takes it
        uint64_t max_bytes = kNoMemoryLimit;
    } cases[] = {
        {"as made", good, true},
        {"text after the image data", plain_file(two_idats(stream) + chunk("tEXt", Bytes("Comment\0after", 13))),
         true},
        {"the image data in one chunk", plain_file(chunk("IDAT", stream)), true},
        {"a damaged byte in the image data (CRC error)", damaged(first_idat_data + 5), false},
        {"cut off in the image data", good.substr(0, first_idat_data + stream.size() / 3), false},
        {"cut off before IEND", good.substr(0, good.size() - 12), false},
        {"a damaged CRC after the image data",
         plain_file(two_idats(stream) + chunk("tEXt", "a").substr(0, 9) + "\xde\xad\xbe\xef"), false},
        {"an unknown critical chunk after the image data", plain_file(two_idats(stream) + chunk("QELX", "x")),
         false},
        {"image data after a side chunk", plain_file(chunk("IDAT", stream) + chunk("tEXt", "a") + chunk("IDAT", "")),
         false},
        {"a row filter PNG does not define", plain_file(two_idats(zlib_of(plain_rows(5)))), false},
        {"bytes after the zlib stream", plain_file(two_idats(stream + "junk")), false},
        {"more image data than the header declares", plain_file(two_idats(zlib_of(plain_rows() + plain_rows()))),
         false},
        {"less image data than the header declares", plain_file(two_idats(zlib_of(plain_rows().substr(0, 2000)))),
         false},
        {"a zlib window smaller than the image data", plain_file(two_idats(zlib_of(plain_rows(), 9))), false},
        {"a transparency chunk", plain_file(chunk("tRNS", Bytes(6, '\0')) + two_idats(zlib_of(plain_rows(0, 3))), 2),
         false},
        {"memory for the rows one at a time, not for the image data whole", good, false, 40 * 30 * 16 + 200},
    };
    for (const auto& c : cases) {
        const std::string path = dir.file("d.png");
        save(path, c.file);
        const Outcome libpng = read_with(path, PngReading::LIBPNG, c.max_bytes);
        EXPECT_EQ(read_with(path, PngReading::FASTEST, c.max_bytes), libpng) << c.name;
        const Outcome plain = read_with(path, PngReading::PLAIN, c.max_bytes);
        EXPECT_EQ(plain.error.empty(), c.plain_way) << c.name << ": " << plain.error;
        if (c.plain_way) {
            EXPECT_EQ(plain, libpng) << c.name;
        }
    }
}

// The chunks of a PNG file, checked: the signature, every CRC, nothing
// after IEND. Each chunk as its type and data.
std::vector<std::pair<std::string, Bytes>> chunks_of(const Bytes& file) {
    std::vector<std::pair<std::string, Bytes>> chunks;
    EXPECT_EQ(file.substr(0, 8), "\x89PNG\r\n\x1a\n");
    size_t at = 8;
    while (at + 12 <= file.size()) {
        const uint32_t length = be32(file, at);
        const Bytes typed = file.substr(at + 4, 4 + static_cast<size_t>(length));
        EXPECT_EQ(crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size())),
                  be32(file, at + 8 + length))
            << "chunk " << chunks.size();
        chunks.emplace_back(typed.substr(0, 4), typed.substr(4));
        at += 12 + static_cast<size_t>(length);
        if (chunks.back().first == "IEND") {
            break;
        }
    }
    EXPECT_EQ(at, file.size()) << "bytes after IEND";
    return chunks;
}

TEST(PngFile, WrittenFilesHoldOneZlibStreamAndReadBackExactly) {
    ScratchDir dir;
    const struct {
        int width;
        int height;
        int channels;
        bool sixteen;
        bool noise;  // samples that hardly compress
    } cases[] = {
        {1, 1, 4, false, false},
        {3, 7, 3, true, false},
        {1, 2000, 3, false, true},      // many rows in a segment
        {600, 500, 4, false, false},    // two segments
        {301, 1000, 4, true, true},     // a few segments, at a row that is not a multiple of the width
        {140000, 2, 4, true, true},     // rows longer than a segment, more than a chunk of deflated bytes each
    };
    std::set<int> filters_used;
    for (const auto& c : cases) {
        const std::string name = std::to_string(c.width) + " x " + std::to_string(c.height) + " x " +
                                 std::to_string(c.channels) + (c.sixteen ? " 16-bit" : " 8-bit");
        const size_t count = static_cast<size_t>(c.width) * c.height * c.channels;
        std::vector<uint8_t> bytes(c.sixteen ? 0 : count);
        std::vector<uint16_t> words(c.sixteen ? count : 0);
        uint32_t noise = 12345;
        for (size_t i = 0; i < count; ++i) {
            noise = noise * 1664525u + 1013904223u;
            const size_t pixel = i / c.channels;
            const uint16_t v = c.noise ? static_cast<uint16_t>(noise >> 16)
                                       : pattern(static_cast<uint32_t>(pixel % c.width),
                                                 static_cast<uint32_t>(pixel / c.width),
                                                 static_cast<int>(i % c.channels), c.sixteen);
            if (c.sixteen) {
                words[i] = v;
            } else {
                bytes[i] = static_cast<uint8_t>(v);
            }
        }
        // The same bytes whatever the number of threads.
        Bytes first;
        for (const int threads : {1, 3}) {
            const std::string path = dir.file("w" + std::to_string(threads) + ".png");
            std::FILE* f = std::fopen(path.c_str(), "wb");
            ASSERT_NE(f, nullptr);
            const int saved = omp_get_max_threads();
            omp_set_num_threads(threads);
            const std::string error = write_png_file(f, c.width, c.height, c.channels,
                                                     c.sixteen ? nullptr : bytes.data(),
                                                     c.sixteen ? words.data() : nullptr);
            omp_set_num_threads(saved);
            std::fclose(f);
            ASSERT_EQ(error, "") << name;
            const Bytes file = file_bytes(path);
            if (first.empty()) {
                first = file;
            } else {
                EXPECT_TRUE(file == first) << name << ": other bytes on " << threads << " threads";
            }
        }

        // IHDR, the image data, IEND, and nothing else: one zlib stream of
        // every row, each over "sub" or "up".
        const auto chunks = chunks_of(first);
        ASSERT_GE(chunks.size(), 3u) << name;
        EXPECT_EQ(chunks.front().first, "IHDR") << name;
        EXPECT_EQ(chunks.front().second, be32_bytes(c.width) + be32_bytes(c.height) +
                                             std::string({c.sixteen ? '\x10' : '\x08', c.channels == 4 ? '\6' : '\2',
                                                          0, 0, 0}))
            << name;
        EXPECT_EQ(chunks.back().first, "IEND") << name;
        Bytes stream;
        for (size_t i = 1; i + 1 < chunks.size(); ++i) {
            EXPECT_EQ(chunks[i].first, "IDAT") << name;
            stream += chunks[i].second;
        }
        const Bytes raw = inflated(stream);
        const size_t stride = static_cast<size_t>(c.width) * c.channels * (c.sixteen ? 2 : 1) + 1;
        ASSERT_EQ(raw.size(), stride * c.height) << name;
        for (int y = 0; y < c.height; ++y) {
            const int filter = raw[stride * y];
            ASSERT_TRUE(filter == 1 || filter == 2) << name << ", row " << y << ": filter " << filter;
            filters_used.insert(filter);
        }

        // Read back through libpng, and the plain way, to the samples written.
        const std::string path = dir.file("w1.png");
        const Outcome back = read_with(path, PngReading::LIBPNG);
        ASSERT_EQ(back.error, "") << name;
        EXPECT_EQ(back.kind, c.sixteen ? SampleKind::UINT16 : SampleKind::UINT8) << name;
        for (size_t p = 0; p < count / c.channels; ++p) {
            for (int ch = 0; ch < 4; ++ch) {
                const size_t i = p * c.channels + ch;
                const float expected = ch < c.channels ? (c.sixteen ? words[i] : bytes[i])
                                                       : (c.sixteen ? 65535.0f : 255.0f);
                ASSERT_EQ(back.rgba[p * 4 + ch], expected) << name << ", pixel " << p;
            }
        }
        EXPECT_EQ(read_with(path, PngReading::PLAIN), back) << name;
    }
    EXPECT_EQ(filters_used, (std::set<int>{1, 2})) << "both filters read back";
}

}  // namespace
