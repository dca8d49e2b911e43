#include "cli/png_file.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include "cli/cli_error.h"

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// libpng reports errors through a callback that must not return: keep the
// message and jump back to the setjmp of the caller.
void record_error(png_structp png, png_const_charp message) {
    auto* error = static_cast<std::string*>(png_get_error_ptr(png));
    *error = message;
    png_longjmp(png, 1);
}

void ignore_warning(png_structp, png_const_charp) {}

}  // namespace

bool is_png_file(const std::string& path) {
    File f(std::fopen(path.c_str(), "rb"));
    png_byte signature[8];
    return f && std::fread(signature, 1, 8, f.get()) == 8 && png_sig_cmp(signature, 0, 8) == 0;
}

PixelImage read_png_file(const std::string& path, const std::string& what) {
    File f(std::fopen(path.c_str(), "rb"));
    if (!f) {
        throw CliError{what + " '" + path + "': cannot open"};
    }
    std::string error;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, record_error, ignore_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        throw CliError{what + " '" + path + "': out of memory"};
    }
    PixelImage image;
    std::vector<uint8_t> rows;  // one row, or the whole image when interlaced
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        throw CliError{what + " '" + path + "': cannot read its pixels (" + error + ")"};
    }
    png_init_io(png, f.get());
    png_set_user_limits(png, 1u << 24, 1u << 24);
    png_read_info(png, info);
    const int colour_type = png_get_color_type(png, info);
    const int bit_depth = png_get_bit_depth(png, info);
    if (colour_type == PNG_COLOR_TYPE_PALETTE) {
        png_set_palette_to_rgb(png);
    }
    if (colour_type == PNG_COLOR_TYPE_GRAY && bit_depth < 8) {
        png_set_expand_gray_1_2_4_to_8(png);
    }
    if (png_get_valid(png, info, PNG_INFO_tRNS)) {
        png_set_tRNS_to_alpha(png);
    }
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    image.width = static_cast<int>(png_get_image_width(png, info));
    image.height = static_cast<int>(png_get_image_height(png, info));
    const int channels = png_get_channels(png, info);
    const bool sixteen = png_get_bit_depth(png, info) == 16;
    image.kind = sixteen ? SampleKind::UINT16 : SampleKind::UINT8;
    if (static_cast<int64_t>(image.width) * image.height > (int64_t{1} << 28)) {
        png_destroy_read_struct(&png, &info, nullptr);
        throw CliError{what + " '" + path + "': image too large"};
    }
    const size_t row_bytes = png_get_rowbytes(png, info);
    const size_t width = static_cast<size_t>(image.width);
    image.rgba.resize(width * static_cast<size_t>(image.height) * 4);
    const int alpha = channels == 2 ? 1 : (channels == 4 ? 3 : -1);
    const bool grey = channels < 3;
    const float full = sixteen ? 65535.0f : 255.0f;
    auto convert_row = [&](const uint8_t* row, int y) {
        float* d = &image.rgba[width * static_cast<size_t>(y) * 4];
        for (size_t x = 0; x < width; ++x, d += 4) {
            auto sample = [&](int c) {
                const size_t i = x * static_cast<size_t>(channels) + static_cast<size_t>(c);
                return sixteen ? static_cast<float>(row[2 * i] << 8 | row[2 * i + 1])  // big-endian
                               : static_cast<float>(row[i]);
            };
            for (int c = 0; c < 3; ++c) {
                d[c] = sample(grey ? 0 : c);
            }
            d[3] = alpha >= 0 ? sample(alpha) : full;
        }
    };
    if (passes > 1) {
        rows.resize(row_bytes * static_cast<size_t>(image.height));
        std::vector<png_bytep> pointers(static_cast<size_t>(image.height));
        for (int y = 0; y < image.height; ++y) {
            pointers[y] = rows.data() + row_bytes * static_cast<size_t>(y);
        }
        png_read_image(png, pointers.data());
        for (int y = 0; y < image.height; ++y) {
            convert_row(pointers[y], y);
        }
    } else {
        rows.resize(row_bytes);
        for (int y = 0; y < image.height; ++y) {
            png_read_row(png, rows.data(), nullptr);
            convert_row(rows.data(), y);
        }
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return image;
}

std::string write_png_file(const std::string& path, int width, int height, int channels,
                           const uint8_t* bytes, const uint16_t* words) {
    File f(std::fopen(path.c_str(), "wb"));
    if (!f) {
        return std::string("cannot open for writing (") + std::strerror(errno) + ")";
    }
    std::string error;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, record_error, ignore_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return "out of memory";
    }
    const bool sixteen = words != nullptr;
    std::vector<uint8_t> row(static_cast<size_t>(width) * channels * (sixteen ? 2 : 1));
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return error;
    }
    png_init_io(png, f.get());
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), sixteen ? 16 : 8,
                 channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Fast compression: zlib level 2 over the "sub" row filter writes a
    // full-HD frame several times faster than level 6 with adaptive filters,
    // for files about a third larger.
    png_set_compression_level(png, 2);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_write_info(png, info);
    const size_t samples = static_cast<size_t>(width) * channels;
    for (int y = 0; y < height; ++y) {
        if (sixteen) {
            const uint16_t* w = words + samples * static_cast<size_t>(y);
            for (size_t i = 0; i < samples; ++i) {  // big-endian
                row[2 * i] = static_cast<uint8_t>(w[i] >> 8);
                row[2 * i + 1] = static_cast<uint8_t>(w[i] & 0xff);
            }
            png_write_row(png, row.data());
        } else {
            png_write_row(png, const_cast<png_bytep>(bytes + samples * static_cast<size_t>(y)));
        }
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fflush(f.get()) != 0 || std::ferror(f.get())) {
        return std::string("write failed (") + std::strerror(errno) + ")";
    }
    return {};
}
