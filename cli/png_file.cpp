#include "cli/png_file.h"

#include <png.h>
#include <sys/stat.h>

#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <memory>

#include "cli/cli_error.h"
#include "cli/memory_limit.h"

// libpng reports an error by jumping back to a setjmp. Each setjmp below is
// in a function of its own whose frame holds nothing with a destructor, so
// that the jump skips no C++ object; the callers own every buffer.

namespace {

constexpr uint64_t kLargestDeflateRatio = 1032;
constexpr png_alloc_size_t kLargestSideChunk = 8 << 20;

// libpng's error callback must not return: keep the message, then jump.
void record_error(png_structp png, png_const_charp message) {
    *static_cast<std::string*>(png_get_error_ptr(png)) = message;
    png_longjmp(png, 1);
}

void ignore_warning(png_structp, png_const_charp) {}

// Writes through the open file; a failed write is an error with the
// system's reason ("No space left on device").
void write_data(png_structp png, png_bytep data, size_t length) {
    if (std::fwrite(data, 1, length, static_cast<std::FILE*>(png_get_io_ptr(png))) != length) {
        png_error(png, std::strerror(errno));
    }
}

void flush_data(png_structp png) {
    if (std::fflush(static_cast<std::FILE*>(png_get_io_ptr(png))) != 0) {
        png_error(png, std::strerror(errno));
    }
}

struct PngHeader {
    uint32_t width = 0;
    uint32_t height = 0;
    int channels = 0;
    bool sixteen = false;
    bool interlaced = false;
    size_t row_bytes = 0;       // a decoded row
    uint64_t stored_bytes = 0;  // the image data as stored, before compression
};

// Reads the header and sets the transformations to 8 or 16-bit grey, grey
// and alpha, RGB or RGBA. False after a libpng error.
bool read_header(png_structp png, png_infop info, std::FILE* file, PngHeader* header) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_init_io(png, file);
    png_set_user_limits(png, 1u << 24, 1u << 24);
    // Text, profiles and the other side chunks that carry data are not
    // used: they are skipped as they are read, never held, so that one
    // declaring gigabytes costs nothing.
    static const png_byte kSkipped[] = "tEXt\0zTXt\0iTXt\0iCCP\0sPLT\0eXIf\0pCAL\0sCAL";
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kSkipped, 8);
    png_set_chunk_malloc_max(png, kLargestSideChunk);
    png_set_chunk_cache_max(png, 1000);
    png_read_info(png, info);
    const int colour_type = png_get_color_type(png, info);
    const int bit_depth = png_get_bit_depth(png, info);
    // Each row as stored: a filter byte, then the samples packed.
    const uint64_t stored_row = (static_cast<uint64_t>(png_get_image_width(png, info)) *
                                     png_get_channels(png, info) * static_cast<uint64_t>(bit_depth) + 7) / 8;
    header->stored_bytes = png_get_image_height(png, info) * (stored_row + 1);
    if (colour_type == PNG_COLOR_TYPE_PALETTE) {
        png_set_palette_to_rgb(png);
    }
    if (colour_type == PNG_COLOR_TYPE_GRAY && bit_depth < 8) {
        png_set_expand_gray_1_2_4_to_8(png);
    }
    if (png_get_valid(png, info, PNG_INFO_tRNS)) {
        png_set_tRNS_to_alpha(png);
    }
    header->interlaced = png_set_interlace_handling(png) > 1;
    png_read_update_info(png, info);
    header->width = png_get_image_width(png, info);
    header->height = png_get_image_height(png, info);
    header->channels = png_get_channels(png, info);
    header->sixteen = png_get_bit_depth(png, info) == 16;
    header->row_bytes = png_get_rowbytes(png, info);
    return true;
}

// One decoded row into straight RGBA floats in the file's units.
void convert_row(const PngHeader* h, const png_byte* row, float* rgba) {
    const int channels = h->channels;
    const int alpha = channels == 2 ? 1 : (channels == 4 ? 3 : -1);
    const bool grey = channels < 3;
    const float full = h->sixteen ? 65535.0f : 255.0f;
    for (size_t x = 0; x < h->width; ++x, rgba += 4) {
        const size_t first = x * static_cast<size_t>(channels);
        float samples[4];
        for (int c = 0; c < channels; ++c) {
            const size_t i = first + static_cast<size_t>(c);
            samples[c] = h->sixteen ? static_cast<float>(row[2 * i] << 8 | row[2 * i + 1])  // big-endian
                                    : static_cast<float>(row[i]);
        }
        for (int c = 0; c < 3; ++c) {
            rgba[c] = samples[grey ? 0 : c];
        }
        rgba[3] = alpha >= 0 ? samples[alpha] : full;
    }
}

// Decodes the rows into `rgba`, through `raw`: one row, or every row (with
// `rows` pointing at each) when the file is interlaced. False after a libpng
// error; the rows decoded until then stay in `rgba`.
bool read_pixels(png_structp png, const PngHeader* h, png_bytep raw, png_bytepp rows, float* rgba) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    const size_t row_floats = static_cast<size_t>(h->width) * 4;
    if (h->interlaced) {
        png_read_image(png, rows);
        for (uint32_t y = 0; y < h->height; ++y) {
            convert_row(h, rows[y], rgba + row_floats * y);
        }
    } else {
        for (uint32_t y = 0; y < h->height; ++y) {
            png_read_row(png, raw, nullptr);
            convert_row(h, raw, rgba + row_floats * y);
        }
    }
    png_read_end(png, nullptr);
    return true;
}

struct ReadStruct {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~ReadStruct() { png_destroy_read_struct(&png, &info, nullptr); }
};

struct WriteStruct {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~WriteStruct() { png_destroy_write_struct(&png, &info); }
};

// Writes the header and the rows. False after a libpng error.
bool write_rows(png_structp png, png_infop info, std::FILE* file, int width, int height, int channels,
                const uint8_t* bytes, const uint16_t* words, png_bytep row) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    const bool sixteen = words != nullptr;
    png_set_write_fn(png, file, write_data, flush_data);
    png_set_user_limits(png, PNG_LARGEST_EDGE, PNG_LARGEST_EDGE);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), sixteen ? 16 : 8,
                 channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Fast compression: zlib level 2 over the "sub" row filter writes a
    // full-HD frame several times faster than level 6 with adaptive filters,
    // for files about a third larger.
    png_set_compression_level(png, 2);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_write_info(png, info);
    const size_t samples = static_cast<size_t>(width) * static_cast<size_t>(channels);
    for (int y = 0; y < height; ++y) {
        if (sixteen) {
            const uint16_t* w = words + samples * static_cast<size_t>(y);
            for (size_t i = 0; i < samples; ++i) {  // big-endian
                row[2 * i] = static_cast<png_byte>(w[i] >> 8);
                row[2 * i + 1] = static_cast<png_byte>(w[i] & 0xff);
            }
            png_write_row(png, row);
        } else {
            png_write_row(png, const_cast<png_bytep>(bytes + samples * static_cast<size_t>(y)));
        }
    }
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

bool has_png_signature(const unsigned char* first_bytes, size_t count) {
    return count >= 8 && png_sig_cmp(first_bytes, 0, 8) == 0;
}

PixelImage read_png_file(std::FILE* file, const std::string& path, const std::string& what, uint64_t max_bytes) {
    std::string error;
    ReadStruct s;
    s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, record_error, ignore_warning);
    s.info = s.png != nullptr ? png_create_info_struct(s.png) : nullptr;
    if (s.info == nullptr) {
        throw CliError{what + " '" + path + "': out of memory"};
    }
    PngHeader h;
    if (!read_header(s.png, s.info, file, &h)) {
        throw CliError{what + " '" + path + "': not a PNG file it can read (" + error + ")"};
    }
    // Deflate packs at most 1032 bytes into one: a file too short to hold the
    // image its header declares is cut off or damaged, whatever its pixels.
    struct stat st {};
    if (::fstat(::fileno(file), &st) == 0 && S_ISREG(st.st_mode) &&
        h.stored_bytes / kLargestDeflateRatio > static_cast<uint64_t>(st.st_size)) {
        throw CliError{what + " '" + path + "': declares " + std::to_string(h.width) + " x " +
                       std::to_string(h.height) + " pixels, more than its " + std::to_string(st.st_size) +
                       " bytes can hold; it is cut off or damaged"};
    }
    const uint64_t pixels = static_cast<uint64_t>(h.width) * h.height;
    const uint64_t raw_bytes = h.interlaced ? static_cast<uint64_t>(h.row_bytes) * h.height : h.row_bytes;
    check_image_memory(path, what, h.width, h.height, pixels * 16 + raw_bytes, max_bytes);

    PixelImage image;
    image.width = static_cast<int>(h.width);
    image.height = static_cast<int>(h.height);
    image.kind = h.sixteen ? SampleKind::UINT16 : SampleKind::UINT8;
    image.rgba.resize(pixels * 4);
    std::unique_ptr<png_byte[]> raw(new png_byte[raw_bytes]);
    std::unique_ptr<png_bytep[]> rows(new png_bytep[h.interlaced ? h.height : 1]);
    for (uint32_t y = 0; h.interlaced && y < h.height; ++y) {
        rows[y] = raw.get() + h.row_bytes * y;
    }
    if (!read_pixels(s.png, &h, raw.get(), rows.get(), image.rgba.data())) {
        throw CliError{what + " '" + path + "': cannot read its pixels (" + error + ")"};
    }
    return image;
}

std::string write_png_file(std::FILE* file, int width, int height, int channels, const uint8_t* bytes,
                           const uint16_t* words) {
    std::string error;
    WriteStruct s;
    s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, record_error, ignore_warning);
    s.info = s.png != nullptr ? png_create_info_struct(s.png) : nullptr;
    if (s.info == nullptr) {
        return "out of memory";
    }
    std::unique_ptr<png_byte[]> row(new png_byte[static_cast<size_t>(width) * channels * (words != nullptr ? 2 : 1)]);
    if (!write_rows(s.png, s.info, file, width, height, channels, bytes, words, row.get())) {
        return error;
    }
    if (std::fflush(file) != 0 || std::ferror(file)) {
        return std::string("write failed (") + std::strerror(errno) + ")";
    }
    return {};
}
