// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "cli/tools/hostile_inputs.h"

#include <OpenImageIO/deepdata.h>
#include <OpenImageIO/imageio.h>
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace {

using Bytes = std::string;

void put(Bytes& b, uint32_t v, int bytes, bool big_endian) {
    for (int i = 0; i < bytes; ++i) {
        const int shift = big_endian ? 8 * (bytes - 1 - i) : 8 * i;
        b.push_back(static_cast<char>((v >> shift) & 0xff));
    }
}
void be32(Bytes& b, uint32_t v) { put(b, v, 4, true); }
void le16(Bytes& b, uint32_t v) { put(b, v, 2, false); }
void le32(Bytes& b, uint32_t v) { put(b, v, 4, false); }

void save(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

Bytes load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void truncate_to(const std::string& path, double fraction) {
    const Bytes whole = load(path);
    save(path, whole.substr(0, static_cast<size_t>(static_cast<double>(whole.size()) * fraction)));
}

// --- PNG by hand ---------------------------------------------------------

void png_chunk(Bytes& png, const char* type, const Bytes& data) {
    be32(png, static_cast<uint32_t>(data.size()));
    const Bytes typed = std::string(type, 4) + data;
    png += typed;
    be32(png, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()))));
}

Bytes zlib_of(const Bytes& raw) {
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
                  static_cast<uLong>(raw.size()), 9) != Z_OK) {
        throw std::runtime_error("zlib failed");
    }
    out.resize(size);
    return out;
}

// An 8-bit RGBA PNG whose image data is `raw` (rows with their filter bytes).
Bytes png_file(uint32_t width, uint32_t height, bool interlaced, const Bytes& raw) {
    Bytes png = "\x89PNG\r\n\x1a\n";
    Bytes ihdr;
    be32(ihdr, width);
    be32(ihdr, height);
    ihdr += std::string("\x08\x06\x00\x00", 4);
    ihdr.push_back(interlaced ? 1 : 0);
    png_chunk(png, "IHDR", ihdr);
    png_chunk(png, "IDAT", zlib_of(raw));
    png_chunk(png, "IEND", "");
    return png;
}

uint8_t pattern(uint32_t x, uint32_t y, int c) { return static_cast<uint8_t>((x * 7 + y * 13 + c * 50) & 0xff); }

// The rows of an RGBA image, each with filter byte 0, in Adam7 order when
// interlaced; `bad_filter_row` (of the raw rows) gets the filter value 9.
Bytes png_rows(uint32_t width, uint32_t height, bool interlaced, int bad_filter_row = -1) {
    struct Pass {
        uint32_t x0, y0, dx, dy;
    };
    const Pass whole[] = {{0, 0, 1, 1}};
    const Pass adam7[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                          {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    Bytes raw;
    int row = 0;
    for (const Pass& p : interlaced ? std::vector<Pass>(adam7, adam7 + 7) : std::vector<Pass>(whole, whole + 1)) {
        if (p.x0 >= width || p.y0 >= height) {
            continue;
        }
        for (uint32_t y = p.y0; y < height; y += p.dy) {
            raw.push_back(static_cast<char>(row++ == bad_filter_row ? 9 : 0));
            for (uint32_t x = p.x0; x < width; x += p.dx) {
                for (int c = 0; c < 4; ++c) {
                    raw.push_back(static_cast<char>(c == 3 ? 255 : pattern(x, y, c)));
                }
            }
        }
    }
    return raw;
}

// A PNG header for width × height pixels with a few bytes of image data.
Bytes png_declaring(uint32_t width, uint32_t height) {
    return png_file(width, height, false, Bytes(16, '\0'));
}

// A PNG of 16 × 16 pixels whose first chunk after the header is a `type`
// chunk declaring 2 GB of data, of which the file holds none.
Bytes png_with_huge_chunk(const char* type) {
    Bytes png = "\x89PNG\r\n\x1a\n";
    Bytes ihdr;
    be32(ihdr, 16);
    be32(ihdr, 16);
    ihdr += std::string("\x08\x06\x00\x00\x00", 5);
    png_chunk(png, "IHDR", ihdr);
    be32(png, 0x7ffffff0u);
    png += type;
    return png;
}

// A GIF header declaring a size × size canvas and one image of that size
// with a few bytes of data.
Bytes gif_declaring(uint32_t size) {
    Bytes b = "GIF89a";
    le16(b, size);
    le16(b, size);
    b += std::string("\x00\x00\x00", 3);  // no colour table
    b += ",";
    le16(b, 0);
    le16(b, 0);
    le16(b, size);
    le16(b, size);
    b += std::string("\x00\x08\x02\x4c\x01\x00;", 7);
    return b;
}

// --- OpenEXR and TIFF headers by hand --------------------------------------

void exr_attribute(Bytes& b, const char* name, const char* type, const Bytes& value) {
    b += std::string(name) + '\0' + type + '\0';
    le32(b, static_cast<uint32_t>(value.size()));
    b += value;
}

// The start of a scanline OpenEXR file up to the end of its header's
// required attributes: half channels named by `channels` over width ×
// height pixels; the caller adds attributes and ends the header.
Bytes exr_header_start(const std::string& channels, int compression, uint32_t width, uint32_t height) {
    Bytes b = std::string("\x76\x2f\x31\x01\x02\x00\x00\x00", 8);
    Bytes list;
    for (const char name : channels) {
        list += std::string(1, name) + '\0';
        le32(list, 1);  // half
        list += std::string("\0\0\0\0", 4);
        le32(list, 1);
        le32(list, 1);
    }
    list.push_back('\0');
    exr_attribute(b, "channels", "chlist", list);
    exr_attribute(b, "compression", "compression", std::string(1, static_cast<char>(compression)));
    Bytes box;
    le32(box, 0);
    le32(box, 0);
    le32(box, width - 1);
    le32(box, height - 1);
    exr_attribute(b, "dataWindow", "box2i", box);
    exr_attribute(b, "displayWindow", "box2i", box);
    exr_attribute(b, "lineOrder", "lineOrder", std::string(1, '\0'));
    Bytes one;
    le32(one, 0x3f800000u);
    exr_attribute(b, "pixelAspectRatio", "float", one);
    exr_attribute(b, "screenWindowCenter", "v2f", std::string(8, '\0'));
    exr_attribute(b, "screenWindowWidth", "float", one);
    return b;
}

// A scanline OpenEXR header of `channels` half channels over size × size
// pixels in chunks of 256 lines, with its offset table and no pixels.
Bytes exr_declaring(uint32_t size, int channels) {
    Bytes b = exr_header_start(std::string("ABGRUVWZ", static_cast<size_t>(channels)), 9, size, size);  // DWAB
    b.push_back('\0');
    for (uint32_t chunk = 0; chunk < size / 256; ++chunk) {
        le32(b, 0);
        le32(b, 0);
    }
    return b;
}

// A scanline OpenEXR header of one half channel over width × height pixels,
// uncompressed (a chunk a line), whose last attribute (of a type the reader
// does not know) declares `attribute_bytes` bytes; `tail` bytes follow.
Bytes exr_with_attribute(uint32_t width, uint32_t height, uint32_t attribute_bytes, size_t tail) {
    Bytes b = exr_header_start("Y", 0, width, height);
    b += std::string("notes") + '\0' + "qelBlob" + '\0';
    le32(b, attribute_bytes);
    return b + Bytes(tail, '\0');
}

// A tiled OpenEXR file of 4 × 1 pixels in one tile of 4 × `tile_height`,
// whole but for the tile's size: the reader takes the whole tile.
Bytes exr_tall_tile(uint32_t tile_height) {
    Bytes b = exr_header_start("BGR", 0, 4, 1);
    b[5] = 0x02;  // tiled
    Bytes tiles;
    le32(tiles, 4);
    le32(tiles, tile_height);
    tiles.push_back('\0');  // one level
    exr_attribute(b, "tiles", "tiledesc", tiles);
    b.push_back('\0');
    const uint32_t first_chunk = static_cast<uint32_t>(b.size()) + 8;
    le32(b, first_chunk);
    le32(b, 0);
    for (int v = 0; v < 4; ++v) le32(b, 0);  // tile 0, 0 of level 0, 0
    Bytes data;
    for (int sample = 0; sample < 4 * 3; ++sample) le16(data, 0x3c00);  // half 1.0
    le32(b, static_cast<uint32_t>(data.size()));
    return b + data;
}

// A little-endian TIFF header for size × size 8-bit RGBA pixels in one strip
// that lies past the end of the file.
Bytes tiff_declaring(uint32_t size) {
    Bytes b = "II";
    le16(b, 42);
    le32(b, 8);
    struct Entry {
        uint16_t tag, type;
        uint32_t count, value;
    };
    const uint32_t bits_at = 8 + 2 + 11 * 12 + 4;
    const Entry entries[] = {
        {256, 4, 1, size}, {257, 4, 1, size},      {258, 3, 4, bits_at},         {259, 3, 1, 1},
        {262, 3, 1, 2},    {273, 4, 1, 1u << 20},  {277, 3, 1, 4},               {278, 4, 1, size},
        {279, 4, 1, size * size * 4},              {284, 3, 1, 1},               {338, 3, 1, 2},
    };
    le16(b, 11);
    for (const Entry& e : entries) {
        le16(b, e.tag);
        le16(b, e.type);
        le32(b, e.count);
        if (e.type == 3 && e.count == 1) {
            le16(b, e.value);
            le16(b, 0);
        } else {
            le32(b, e.value);
        }
    }
    le32(b, 0);
    for (int c = 0; c < 4; ++c) {
        le16(b, 8);
    }
    return b;
}

// --- files written through OpenImageIO ---------------------------------------

void write_oiio(const std::string& path, const std::vector<OIIO::ImageSpec>& specs) {
    auto out = OIIO::ImageOutput::create(path);
    if (!out || !out->open(path, static_cast<int>(specs.size()), specs.data())) {
        throw std::runtime_error("cannot write " + path + ": " + OIIO::geterror());
    }
    for (size_t i = 0; i < specs.size(); ++i) {
        const OIIO::ImageSpec& spec = specs[i];
        if (i > 0 && !out->open(path, spec, OIIO::ImageOutput::AppendSubimage)) {
            throw std::runtime_error("cannot append to " + path + ": " + out->geterror());
        }
        std::vector<float> pixels(spec.image_pixels() * static_cast<size_t>(spec.nchannels));
        for (size_t p = 0; p < pixels.size(); ++p) {
            pixels[p] = static_cast<float>((p * 37 + i * 11) % 100) / 100.0f;
        }
        if (!out->write_image(OIIO::TypeDesc::FLOAT, pixels.data())) {
            throw std::runtime_error("cannot write " + path + ": " + out->geterror());
        }
    }
    out->close();
}

// A deep OpenEXR of 4 × 4 pixels with one RGBAZ sample each.
void write_deep_exr(const std::string& path) {
    OIIO::ImageSpec spec(4, 4, 5, OIIO::TypeDesc::FLOAT);
    spec.channelnames = {"R", "G", "B", "A", "Z"};
    spec.alpha_channel = 3;
    spec.z_channel = 4;
    spec.deep = true;
    OIIO::DeepData deep(spec);
    for (int64_t p = 0; p < deep.pixels(); ++p) {
        deep.set_samples(p, 1);
        for (int c = 0; c < 5; ++c) {
            deep.set_deep_value(p, c, 0, 0.5f);
        }
    }
    auto out = OIIO::ImageOutput::create(path);
    if (!out || !out->open(path, spec) || !out->write_deep_image(deep)) {
        throw std::runtime_error("cannot write " + path + ": " + OIIO::geterror());
    }
    out->close();
}

OIIO::ImageSpec spec_of(int width, int height, int channels, OIIO::TypeDesc type) {
    OIIO::ImageSpec spec(width, height, channels, type);
    if (channels == 4) {
        spec.alpha_channel = 3;
    }
    return spec;
}

// A 40 × 30 GIF, red, whose left half is its transparent colour (index 0
// of a two-colour palette, named by a graphic control extension). The image
// data is LZW with a clear code before every two pixels, so that every code
// is 3 bits.
Bytes transparent_gif() {
    Bytes b = "GIF89a";
    le16(b, 40);
    le16(b, 30);
    b += std::string("\x80\x00\x00", 3);               // a global palette of 2 colours
    b += std::string("\x00\x00\x00\xff\x00\x00", 6);      // black, red
    b += std::string("\x21\xf9\x04\x01\x00\x00\x00\x00", 8);  // transparent index 0
    b += ",";
    le16(b, 0);
    le16(b, 0);
    le16(b, 40);
    le16(b, 30);
    b.push_back('\0');
    b.push_back('\x02');  // LZW minimum code size: codes of 3 bits
    std::vector<int> codes;
    for (int p = 0; p < 40 * 30; p += 2) {
        codes.push_back(4);  // clear
        codes.push_back(p % 40 < 20 ? 0 : 1);
        codes.push_back((p + 1) % 40 < 20 ? 0 : 1);
    }
    codes.push_back(5);  // end
    Bytes data;
    uint32_t bits = 0;
    int count = 0;
    for (int code : codes) {
        bits |= static_cast<uint32_t>(code) << count;
        count += 3;
        while (count >= 8) {
            data.push_back(static_cast<char>(bits & 0xff));
            bits >>= 8;
            count -= 8;
        }
    }
    if (count > 0) {
        data.push_back(static_cast<char>(bits & 0xff));
    }
    for (size_t at = 0; at < data.size(); at += 255) {
        const Bytes block = data.substr(at, 255);
        b.push_back(static_cast<char>(block.size()));
        b += block;
    }
    b += std::string("\x00;", 2);
    return b;
}

}  // namespace

std::vector<HostileInput> write_hostile_inputs(const std::string& folder, int zeros_megabytes) {
    std::vector<HostileInput> written;
    auto file = [&](const std::string& name, const std::string& content) {
        written.push_back({name, content});
        return (std::filesystem::path(folder) / name).string();
    };

    save(file("png_declares_16384.png", "a PNG of 16384 × 16384 pixels in a few bytes"), png_declaring(16384, 16384));
    save(file("exr_declares_16384_8ch.exr", "an OpenEXR header of 16384 × 16384 pixels of eight channels, no pixels"),
         exr_declaring(16384, 8));
    save(file("exr_attribute_declares_2gb.exr", "an OpenEXR header with an attribute of 2 GB in a file of 300 bytes"),
         exr_with_attribute(64, 64, 0x7fff0000u, 16));
    save(file("exr_offsets_past_end.exr", "an OpenEXR header of 1 x 4000000 pixels whose offset table is not there"),
         exr_with_attribute(1, 4000000, 8, 64));
    save(file("exr_tall_tile.exr", "a tiled OpenEXR of 4 x 1 pixels in a tile of 4 x 67108864"),
         exr_tall_tile(67108864));
    write_deep_exr(file("exr_deep.exr", "a deep OpenEXR (a sample list a pixel)"));
    save(file("tiff_declares_16384.tif", "a TIFF header of 16384 × 16384 pixels whose strip lies past its end"),
         tiff_declaring(16384));
    save(file("zeros.png", "zeros named like a PNG"), Bytes(static_cast<size_t>(zeros_megabytes) << 20, '\0'));

    const std::string whole_png = file("png_truncated.png", "a PNG cut off in its image data");
    save(whole_png, png_file(96, 64, false, png_rows(96, 64, false)));
    truncate_to(whole_png, 0.6);
    const std::string interlaced = file("png_interlaced_truncated.png", "an interlaced PNG cut off in its image data");
    save(interlaced, png_file(96, 64, true, png_rows(96, 64, true)));
    truncate_to(interlaced, 0.6);
    save(file("png_interlaced_bad_filter.png", "an interlaced PNG with a row of an unknown filter"),
         png_file(96, 64, true, png_rows(96, 64, true, 20)));
    save(file("thin_1x70000.png", "a PNG one pixel wide and 70000 high"), png_file(1, 70000, false, png_rows(1, 70000, false)));
    save(file("thin_70000x1.png", "a PNG 70000 pixels wide and one high"), png_file(70000, 1, false, png_rows(70000, 1, false)));

    const std::string tiff = file("tiff_truncated_strips.tif", "a TIFF cut off in its strips");
    OIIO::ImageSpec strips = spec_of(128, 96, 4, OIIO::TypeDesc::UINT8);
    strips.attribute("compression", "none");
    strips.attribute("tiff:RowsPerStrip", 8);
    write_oiio(tiff, {strips});
    truncate_to(tiff, 0.5);
    const std::string jpeg = file("jpeg_truncated.jpg", "a JPEG cut off in its image data");
    write_oiio(jpeg, {spec_of(128, 96, 3, OIIO::TypeDesc::UINT8)});
    truncate_to(jpeg, 0.5);

    OIIO::ImageSpec window = spec_of(100, 60, 4, OIIO::TypeDesc::HALF);
    window.x = -50;
    window.y = -30;
    window.full_x = 0;
    window.full_y = 0;
    window.full_width = 160;
    window.full_height = 120;
    write_oiio(file("exr_data_window.exr", "an OpenEXR whose data window is off the origin and smaller than its display window"),
               {window});
    OIIO::ImageSpec first = spec_of(40, 30, 4, OIIO::TypeDesc::HALF);
    OIIO::ImageSpec second = spec_of(20, 10, 4, OIIO::TypeDesc::HALF);
    first.attribute("oiio:subimagename", "beauty");
    second.attribute("oiio:subimagename", "matte");
    second.full_width = first.full_width;  // the parts of a file share one display window
    second.full_height = first.full_height;
    write_oiio(file("exr_two_parts.exr", "an OpenEXR of two parts"), {first, second});
    OIIO::ImageSpec two = spec_of(40, 30, 2, OIIO::TypeDesc::UINT8);
    two.channelnames = {"Y", "Z"};
    write_oiio(file("tiff_two_channels.tif", "a TIFF of two channels, neither marked as alpha"), {two});
    save(file("png_huge_text_chunk.png", "a PNG whose text chunk declares 2 GB"), png_with_huge_chunk("tEXt"));
    save(file("gif_declares_20000.gif", "a GIF header of 20000 × 20000 pixels, no pixels"), gif_declaring(20000));
    const std::string progressive = file("jpeg_progressive_truncated.jpg", "a progressive JPEG cut off");
    OIIO::ImageSpec progressive_spec = spec_of(128, 96, 3, OIIO::TypeDesc::UINT8);
    progressive_spec.attribute("jpeg:progressive", 1);
    write_oiio(progressive, {progressive_spec});
    truncate_to(progressive, 0.3);

    // Files that must render as their plain counterparts do.
    OIIO::ImageSpec tiles = spec_of(100, 70, 4, OIIO::TypeDesc::UINT8);
    write_oiio(file("tiff_strips.tif", "a TIFF in strips"), {tiles});
    write_oiio(file("exr_scanlines.exr", "an OpenEXR in scanlines"), {tiles});
    tiles.tile_width = 32;
    tiles.tile_height = 32;
    write_oiio(file("tiff_tiled.tif", "the same TIFF in tiles of 32 × 32, partial at the edges"), {tiles});
    write_oiio(file("exr_tiled.exr", "the same OpenEXR in tiles"), {tiles});
    write_oiio(file("webp_plain.webp", "a WebP"), {spec_of(40, 30, 4, OIIO::TypeDesc::UINT8)});
    save(file("gif_transparent.gif", "a GIF whose left half is its transparent colour"), transparent_gif());
    return written;
}
