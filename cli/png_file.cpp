// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "cli/png_file.h"

#include <libdeflate.h>
#include <png.h>
#include <sys/stat.h>
#include <zlib.h>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "cli/cli_error.h"
#include "cli/memory_limit.h"

// libpng reports an error by jumping back to a setjmp. Each setjmp below is
// in a function of its own whose frame holds nothing with a destructor, so
// that the jump skips no C++ object; the callers own every buffer.

namespace {

constexpr uint64_t kLargestDeflateRatio = 1032;
constexpr png_alloc_size_t kLargestSideChunk = 8 << 20;
constexpr png_uint_32 kIdatName = 0x49444154;  // "IDAT" as libpng gives chunk names

// Images of fewer bytes than this are converted on one thread: starting
// the others would cost more than it saves.
constexpr uint64_t kParallelBytes = 256 << 10;

uint32_t load_be32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

void store_be32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

// The PNG predictor of the "Paeth" row filter: of the byte to the left (a),
// above (b) and above left (c), the one nearest a + b - c, ties going to a,
// then b. Without branches: which one wins is as good as random on a photo.
inline int paeth(int a, int b, int c) {
    const int pa = std::abs(b - c);
    const int pb = std::abs(a - c);
    const int pc = std::abs(a + b - 2 * c);
    const int take_a = -static_cast<int>((pa <= pb) & (pa <= pc));  // all ones or zero
    const int take_b = -static_cast<int>(pb <= pc) & ~take_a;
    return (a & take_a) | (b & take_b) | (c & ~(take_a | take_b));
}

// A chunk's CRC: of its type and its data. (libdeflate takes no data as
// the start of a new checksum.)
uint32_t chunk_crc(const void* type, const uint8_t* data, size_t length) {
    const uint32_t crc = libdeflate_crc32(0, type, 4);
    return length > 0 ? libdeflate_crc32(crc, data, length) : crc;
}

// libpng's error callback must not return: keep the message, then jump.
void record_error(png_structp png, png_const_charp message) {
    *static_cast<std::string*>(png_get_error_ptr(png)) = message;
    png_longjmp(png, 1);
}

void ignore_warning(png_structp, png_const_charp) {}

struct PngHeader {
    uint32_t width = 0;
    uint32_t height = 0;
    int channels = 0;
    bool sixteen = false;
    bool interlaced = false;
    bool plain = false;         // decoded as stored: no palette, no bits below 8, no transparency chunk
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
    header->plain = colour_type != PNG_COLOR_TYPE_PALETTE && bit_depth >= 8 &&
                    !png_get_valid(png, info, PNG_INFO_tRNS);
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

// Decoded rows into straight RGBA floats in the file's units.
template <int Channels, bool Sixteen>
void convert_rows_as(const PngHeader* h, const png_byte* row, size_t row_stride, size_t rows, float* rgba) {
    constexpr int kAlpha = Channels == 2 ? 1 : (Channels == 4 ? 3 : -1);
    constexpr int kBytes = Sixteen ? 2 : 1;
    const float full = Sixteen ? 65535.0f : 255.0f;
    for (size_t r = 0; r < rows; ++r, row += row_stride) {
        const png_byte* s = row;
        for (size_t x = 0; x < h->width; ++x, s += Channels * kBytes, rgba += 4) {
            float samples[Channels];
            for (int c = 0; c < Channels; ++c) {
                samples[c] = Sixteen ? static_cast<float>(s[2 * c] << 8 | s[2 * c + 1])  // big-endian
                                     : static_cast<float>(s[c]);
            }
            for (int c = 0; c < 3; ++c) {
                rgba[c] = samples[Channels < 3 ? 0 : c];
            }
            rgba[3] = kAlpha >= 0 ? samples[kAlpha] : full;
        }
    }
}

template <int Channels>
void convert_rows_with(const PngHeader* h, const png_byte* row, size_t row_stride, size_t rows, float* rgba) {
    if (h->sixteen) {
        convert_rows_as<Channels, true>(h, row, row_stride, rows, rgba);
    } else {
        convert_rows_as<Channels, false>(h, row, row_stride, rows, rgba);
    }
}

// `rows` decoded rows, `row_stride` bytes apart, into `rgba`.
void convert_rows(const PngHeader* h, const png_byte* row, size_t row_stride, size_t rows, float* rgba) {
    switch (h->channels) {
        case 1: convert_rows_with<1>(h, row, row_stride, rows, rgba); break;
        case 2: convert_rows_with<2>(h, row, row_stride, rows, rgba); break;
        case 3: convert_rows_with<3>(h, row, row_stride, rows, rgba); break;
        default: convert_rows_with<4>(h, row, row_stride, rows, rgba); break;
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
        convert_rows(h, rows[0], h->row_bytes, h->height, rgba);
    } else {
        for (uint32_t y = 0; y < h->height; ++y) {
            png_read_row(png, raw, nullptr);
            convert_rows(h, raw, h->row_bytes, 1, rgba + row_floats * y);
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

// --- Plain files without libpng's row by row decoding ----------------------
//
// libpng inflates the image data a row at a time, on one thread. A plain
// file (8 or 16-bit grey, grey and alpha, RGB or RGBA, not interlaced, no
// transparency chunk) is read here instead: its image data gathered whole,
// inflated by libdeflate in one call to the size the header gives, the rows
// unfiltered, then converted on every thread. libpng still reads the header
// and every chunk before the image data. What follows the image data is
// taken only as libpng would take it without a word: side chunks (whose
// faults libpng only warns about) with their CRCs right, then IEND. Anything
// else, a damaged or cut-off file among them, is left to libpng, which reads
// the file again from its start and gives its own reason.

struct Decompressor {
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    ~Decompressor() { libdeflate_free_decompressor(d); }
};

// Reads a chunk's data and its CRC, and checks the CRC. False when the file
// ends first or the CRC is wrong.
bool read_chunk_data(std::FILE* file, const uint8_t type[4], uint8_t* data, uint32_t length) {
    uint8_t crc[4];
    if (std::fread(data, 1, length, file) != length || std::fread(crc, 1, 4, file) != 4) {
        return false;
    }
    return chunk_crc(type, data, length) == load_be32(crc);
}

bool chunk_name_is_letters(const uint8_t type[4]) {
    for (int i = 0; i < 4; ++i) {
        const uint8_t c = type[i] & ~0x20;  // upper case
        if (c < 'A' || c > 'Z') {
            return false;
        }
    }
    return true;
}

// Gathers the image data from the first IDAT chunk, whose header libpng
// has just read, and reads the chunks after it to IEND. The data goes into
// `data`, which holds the rest of the file. False when the file is not laid
// out as described above.
bool gather_image_data(std::FILE* file, const PngHeader& h, uint8_t* data, uint64_t room, uint64_t* length) {
    // libpng's limit for one IDAT chunk is at least the image data's size
    // (and at least the side chunks' limit).
    const uint64_t largest_idat = std::max<uint64_t>(kLargestSideChunk, std::min<uint64_t>(h.stored_bytes, 0x7fffffff));
    std::vector<uint8_t> side;
    bool in_data = true;
    *length = 0;
    for (;;) {
        uint8_t head[8];
        if (std::fread(head, 1, 8, file) != 8) {
            return false;
        }
        const uint32_t size = load_be32(head);
        const uint8_t* type = head + 4;
        const bool idat = std::memcmp(type, "IDAT", 4) == 0;
        if (idat && in_data) {
            if (size > largest_idat || size > room - *length ||
                !read_chunk_data(file, type, data + *length, size)) {
                return false;
            }
            *length += size;
            continue;
        }
        in_data = false;
        if (idat || size > kLargestSideChunk || !chunk_name_is_letters(type)) {
            return false;
        }
        if (std::memcmp(type, "IEND", 4) == 0) {
            return size == 0 && read_chunk_data(file, type, nullptr, 0);
        }
        if ((type[0] & 0x20) == 0) {  // a critical chunk
            return false;
        }
        side.resize(size);
        if (!read_chunk_data(file, type, side.data(), size)) {
            return false;
        }
    }
}

#if defined(__x86_64__)
// SSE2, which every x86-64 processor has. A pixel's bytes (Bpp of them, at
// most 8) in the 16-bit lanes of a vector.
template <size_t Bpp>
__m128i load_pixel(const uint8_t* p) {
    uint64_t bytes = 0;
    std::memcpy(&bytes, p, Bpp);
    return _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<long long>(bytes)), _mm_setzero_si128());
}

template <size_t Bpp>
void store_pixel(uint8_t* p, __m128i lanes) {
    const uint64_t bytes = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_packus_epi16(lanes, lanes)));
    std::memcpy(p, &bytes, Bpp);
}

inline __m128i abs16(__m128i x) { return _mm_max_epi16(x, _mm_sub_epi16(_mm_setzero_si128(), x)); }

inline __m128i select16(__m128i mask, __m128i yes, __m128i no) {
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}
#endif

// Undoes "sub", "average" or "Paeth" (`type` 1, 3, 4) on one row: each
// byte depends on the byte just undone to the left, so it goes a pixel at a
// time, the pixel's bytes side by side, the last pixel kept at hand.
template <size_t Bpp>
void unfilter_from_left(int type, uint8_t* __restrict row, const uint8_t* __restrict prior, size_t n) {
#if defined(__x86_64__)
    __m128i left = _mm_setzero_si128();
    __m128i upper_left = _mm_setzero_si128();
    for (size_t i = 0; i < n; i += Bpp) {
        const __m128i here = load_pixel<Bpp>(row + i);
        const __m128i above = load_pixel<Bpp>(prior + i);
        __m128i predicted;
        if (type == 1) {
            predicted = left;
        } else if (type == 3) {
            predicted = _mm_srli_epi16(_mm_add_epi16(left, above), 1);
        } else {
            // paeth() in every lane; the ties go to the left, then above.
            const __m128i up = _mm_sub_epi16(above, upper_left);
            const __m128i side = _mm_sub_epi16(left, upper_left);
            const __m128i pa = abs16(up);
            const __m128i pb = abs16(side);
            const __m128i pc = abs16(_mm_add_epi16(up, side));
            const __m128i least = _mm_min_epi16(pa, _mm_min_epi16(pb, pc));
            predicted = select16(_mm_cmpeq_epi16(least, pa), left,
                                 select16(_mm_cmpeq_epi16(least, pb), above, upper_left));
        }
        left = _mm_and_si128(_mm_add_epi16(here, predicted), _mm_set1_epi16(0xff));
        upper_left = above;
        store_pixel<Bpp>(row + i, left);
    }
#else
    int left[Bpp] = {};
    int upper_left[Bpp] = {};
    for (size_t i = 0; i < n; i += Bpp) {
        for (size_t k = 0; k < Bpp; ++k) {
            const int above = prior[i + k];
            const int predicted = type == 1   ? left[k]
                                  : type == 3 ? (left[k] + above) >> 1
                                              : paeth(left[k], above, upper_left[k]);
            left[k] = (row[i + k] + predicted) & 0xff;
            upper_left[k] = above;
            row[i + k] = static_cast<uint8_t>(left[k]);
        }
    }
#endif
}

// Undoes the row filters in place: `raw` holds `height` rows of a filter
// byte and `row_bytes` bytes. False at a filter type PNG does not define.
template <size_t Bpp>
bool unfilter_rows_with(uint8_t* raw, size_t row_bytes, uint32_t height) {
    const size_t n = row_bytes;
    // Above the first row, PNG takes zeros.
    std::vector<uint8_t> zeros(n, 0);
    const uint8_t* prior = zeros.data();
    for (uint32_t y = 0; y < height; ++y, raw += n + 1) {
        uint8_t* row = raw + 1;
        switch (raw[0]) {
            case 0:
                break;
            case 2:
#pragma omp simd
                for (size_t i = 0; i < n; ++i) {
                    row[i] = static_cast<uint8_t>(row[i] + prior[i]);
                }
                break;
            case 1:
            case 3:
            case 4:
                unfilter_from_left<Bpp>(raw[0], row, prior, n);
                break;
            default:
                return false;
        }
        prior = row;
    }
    return true;
}

bool unfilter_rows(uint8_t* raw, size_t row_bytes, uint32_t height, size_t bpp) {
    switch (bpp) {
        case 1: return unfilter_rows_with<1>(raw, row_bytes, height);
        case 2: return unfilter_rows_with<2>(raw, row_bytes, height);
        case 3: return unfilter_rows_with<3>(raw, row_bytes, height);
        case 4: return unfilter_rows_with<4>(raw, row_bytes, height);
        case 6: return unfilter_rows_with<6>(raw, row_bytes, height);
        default: return unfilter_rows_with<8>(raw, row_bytes, height);
    }
}

// Reads a plain file's pixels into `image`, the file standing just after
// the first IDAT chunk's header. False, with nothing thrown, when the file
// is to be read by libpng instead; also when the memory this way needs
// besides the image's (the whole image data, compressed and inflated) is
// beyond `max_bytes`.
bool read_plain_pixels(std::FILE* file, const PngHeader& h, uint64_t file_size, uint64_t max_bytes,
                       PixelImage& image) {
    const long at = std::ftell(file);
    if (at < 0 || static_cast<uint64_t>(at) > file_size) {
        return false;
    }
    const uint64_t pixels = static_cast<uint64_t>(h.width) * h.height;
    const uint64_t room = file_size - static_cast<uint64_t>(at);
    if (pixels * 16 + h.stored_bytes + room > max_bytes) {
        return false;
    }
    // The first chunk's header again, to read it as the others.
    if (std::fseek(file, at - 8, SEEK_SET) != 0) {
        return false;
    }
    std::unique_ptr<uint8_t[]> compressed(new uint8_t[room + 8]);
    uint64_t length = 0;
    if (!gather_image_data(file, h, compressed.get(), room + 8, &length)) {
        return false;
    }
    // zlib refuses references further back than a window smaller than 32
    // KB that the stream declares, libdeflate does not look: only such a
    // window that holds the whole image data (as libpng's small windows do)
    // leaves nothing to refuse. libdeflate checks the rest of the header.
    const int window = length >= 2 ? compressed[0] >> 4 : 8;
    if (window > 7 || (window < 7 && h.stored_bytes > uint64_t{256} << window)) {
        return false;
    }
    Decompressor inflater;
    if (inflater.d == nullptr) {
        throw std::bad_alloc();
    }
    std::unique_ptr<uint8_t[]> raw(new uint8_t[h.stored_bytes]);
    size_t used = 0;
    if (libdeflate_zlib_decompress_ex(inflater.d, compressed.get(), length, raw.get(), h.stored_bytes, &used,
                                      nullptr) != LIBDEFLATE_SUCCESS ||
        used != length) {
        return false;
    }
    compressed.reset();
    const size_t row_stride = h.row_bytes + 1;
    const size_t bpp = static_cast<size_t>(h.channels) * (h.sixteen ? 2 : 1);
    if (!unfilter_rows(raw.get(), h.row_bytes, h.height, bpp)) {
        return false;
    }
    image.rgba.resize(pixels * 4);
    const size_t row_floats = static_cast<size_t>(h.width) * 4;
    const int64_t height = h.height;
#pragma omp parallel for schedule(static) if (h.stored_bytes >= kParallelBytes)
    for (int64_t y = 0; y < height; ++y) {
        convert_rows(&h, raw.get() + row_stride * static_cast<size_t>(y) + 1, row_stride, 1,
                     image.rgba.data() + row_floats * static_cast<size_t>(y));
    }
    return true;
}

// Reads the file into `image` the way asked. False when the plain way was
// asked for and does not take the file, which has to be read again from its
// start through libpng.
bool read_png(std::FILE* file, const std::string& path, const std::string& what, uint64_t max_bytes, PngReading way,
              PixelImage& image) {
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
    const bool regular = ::fstat(::fileno(file), &st) == 0 && S_ISREG(st.st_mode);
    if (regular && h.stored_bytes / kLargestDeflateRatio > static_cast<uint64_t>(st.st_size)) {
        throw CliError{what + " '" + path + "': declares " + std::to_string(h.width) + " x " +
                       std::to_string(h.height) + " pixels, more than its " + std::to_string(st.st_size) +
                       " bytes can hold; it is cut off or damaged"};
    }
    const uint64_t pixels = static_cast<uint64_t>(h.width) * h.height;
    const uint64_t raw_bytes = h.interlaced ? static_cast<uint64_t>(h.row_bytes) * h.height : h.row_bytes;
    check_image_memory(path, what, h.width, h.height, pixels * 16 + raw_bytes, max_bytes);

    image.width = static_cast<int>(h.width);
    image.height = static_cast<int>(h.height);
    image.kind = h.sixteen ? SampleKind::UINT16 : SampleKind::UINT8;
    if (way != PngReading::LIBPNG && h.plain && !h.interlaced && regular &&
        png_get_io_chunk_type(s.png) == kIdatName) {
        return read_plain_pixels(file, h, static_cast<uint64_t>(st.st_size), max_bytes, image);
    }
    if (way == PngReading::PLAIN) {
        return false;
    }
    image.rgba.resize(pixels * 4);
    std::unique_ptr<png_byte[]> raw(new png_byte[raw_bytes]);
    std::unique_ptr<png_bytep[]> rows(new png_bytep[h.interlaced ? h.height : 1]);
    for (uint32_t y = 0; h.interlaced && y < h.height; ++y) {
        rows[y] = raw.get() + h.row_bytes * y;
    }
    if (!read_pixels(s.png, &h, raw.get(), rows.get(), image.rgba.data())) {
        throw CliError{what + " '" + path + "': cannot read its pixels (" + error + ")"};
    }
    return true;
}

// --- Writing ----------------------------------------------------------------
//
// The rows are filtered and deflated in segments, each on whichever thread
// is free, into one zlib stream: every segment but the last ends with a
// sync flush (an empty stored block that leaves the stream on a byte
// boundary, so that the next segment's deflate output follows it as is).
// The segments are fixed by the image alone: the file's bytes do not depend
// on the number of threads. They are written in order as IDAT chunks as
// they are done, so that no more than one segment per thread waits in
// memory.
//
// zlib level 1, each row over "sub" or "up", whichever suits it: on 2 cores
// a full-HD frame takes about half the time of level 2 over "sub", for
// renders' files a few hundredths larger (README, Speed). The choice costs
// one more look at the row and makes files as small as the better of the
// two filters does, or smaller; both are cheap to undo when the file is
// read back ("average" takes twice as long as "sub", "Paeth" six times).
// Starting each segment with the 32 KB before it as deflate's dictionary
// made no difference worth its cost at this level.

constexpr int kLevel = 1;
// About 1 MB of filtered rows a segment: a 4K frame of 8-bit RGBA makes 32,
// enough to keep the threads busy to the end; each sync flush costs a few
// bytes.
constexpr size_t kSegmentBytes = 1 << 20;
constexpr size_t kLargestIdat = 1 << 20;

struct WriteImage {
    uint32_t width = 0;
    uint32_t height = 0;
    const uint8_t* bytes = nullptr;
    const uint16_t* words = nullptr;
    size_t row_bytes = 0;    // a row as stored, without its filter byte
    size_t pixel_bytes = 0;  // a pixel as stored
};

// Row y as stored: the 8-bit samples themselves, or the 16-bit samples made
// big-endian in `scratch`.
const uint8_t* stored_row(const WriteImage& im, uint32_t y, uint8_t* scratch) {
    if (im.words == nullptr) {
        return im.bytes + im.row_bytes * y;
    }
    const size_t samples = im.row_bytes / 2;
    const uint16_t* w = im.words + samples * y;
    for (size_t i = 0; i < samples; ++i) {
        scratch[2 * i] = static_cast<uint8_t>(w[i] >> 8);
        scratch[2 * i + 1] = static_cast<uint8_t>(w[i] & 0xff);
    }
    return scratch;
}

// Rows first .. last − 1 filtered into `out`, one after the other, each
// with "sub" (type 1: each byte less the byte a pixel to its left) or "up"
// (type 2: less the byte above it; zeros above the first row), whichever
// leaves the smaller bytes, their sum taken as signed, as libpng weighs
// filters. `scratch` holds two rows of 16-bit samples.
void filter_rows(const WriteImage& im, uint32_t first, uint32_t last, uint8_t* out, uint8_t* scratch) {
    uint8_t* a = scratch;
    uint8_t* b = im.words != nullptr ? scratch + im.row_bytes : scratch;
    const uint8_t* prior = first > 0 ? stored_row(im, first - 1, a) : nullptr;
    const size_t n = im.row_bytes;
    const size_t bpp = im.pixel_bytes;
    const auto weight = [](int difference) { return std::abs(static_cast<int>(static_cast<int8_t>(difference))); };
    for (uint32_t y = first; y < last; ++y, out += n + 1) {
        const uint8_t* __restrict row = stored_row(im, y, prior == a ? b : a);
        const uint8_t* __restrict above = prior;
        uint8_t* __restrict filtered = out + 1;
        uint64_t sub = 0;
        uint64_t up = 0;
        for (size_t i = 0; i < bpp; ++i) {
            sub += weight(row[i]);
            up += weight(row[i] - (above != nullptr ? above[i] : 0));
        }
        if (above != nullptr) {
#pragma omp simd reduction(+ : sub, up)
            for (size_t i = bpp; i < n; ++i) {
                sub += weight(row[i] - row[i - bpp]);
                up += weight(row[i] - above[i]);
            }
        } else {
#pragma omp simd reduction(+ : sub, up)
            for (size_t i = bpp; i < n; ++i) {
                sub += weight(row[i] - row[i - bpp]);
                up += weight(row[i]);
            }
        }
        if (up <= sub) {
            out[0] = 2;
            if (above == nullptr) {
                std::memcpy(filtered, row, n);
            } else {
#pragma omp simd
                for (size_t i = 0; i < n; ++i) {
                    filtered[i] = static_cast<uint8_t>(row[i] - above[i]);
                }
            }
        } else {
            out[0] = 1;
            std::memcpy(filtered, row, bpp);
#pragma omp simd
            for (size_t i = bpp; i < n; ++i) {
                filtered[i] = static_cast<uint8_t>(row[i] - row[i - bpp]);
            }
        }
        prior = row;
    }
}

// Bytes that grow without being cleared first.
struct Buffer {
    std::unique_ptr<uint8_t[]> bytes;
    size_t size = 0;
    size_t capacity = 0;
    void reserve(size_t n) {
        if (n > capacity) {
            std::unique_ptr<uint8_t[]> more(new uint8_t[n]);
            if (size > 0) {
                std::memcpy(more.get(), bytes.get(), size);
            }
            bytes = std::move(more);
            capacity = n;
        }
    }
};

// A segment, deflated: its bytes, the CRC of each IDAT chunk they make, and
// the Adler-32 of its filtered rows for the end of the zlib stream.
struct Segment {
    Buffer out;
    std::vector<uint32_t> crcs;  // a chunk each kLargestIdat bytes, the last shorter
    uint32_t adler = 1;
    size_t raw_length = 0;
};

// Deflates `length` bytes onto `out`, ending with `flush`. False when zlib
// fails (it does not, with a stream it set up itself).
bool deflate_onto(z_stream& z, const uint8_t* in, size_t length, int flush, Buffer& out) {
    out.reserve(out.size + deflateBound(&z, length) + 64);
    size_t left = length;
    z.avail_in = 0;
    for (;;) {
        if (z.avail_in == 0 && left > 0) {
            z.next_in = const_cast<Bytef*>(in + (length - left));
            z.avail_in = static_cast<uInt>(std::min<size_t>(left, 1u << 30));
            left -= z.avail_in;
        }
        if (out.capacity - out.size < 64) {
            out.reserve(out.capacity + out.capacity / 2 + 64);
        }
        const size_t room = std::min<size_t>(out.capacity - out.size, 1u << 30);
        z.next_out = out.bytes.get() + out.size;
        z.avail_out = static_cast<uInt>(room);
        const bool all_given = left == 0;
        const int ret = deflate(&z, all_given ? flush : Z_NO_FLUSH);
        out.size += room - z.avail_out;
        if (ret == Z_STREAM_END) {
            return true;
        }
        if (ret != Z_OK && ret != Z_BUF_ERROR) {
            return false;
        }
        if (all_given && z.avail_in == 0 && z.avail_out > 0 && flush != Z_FINISH) {
            return true;
        }
    }
}

const uint32_t kIdatCrc = libdeflate_crc32(0, "IDAT", 4);

void chunk_crcs(Segment& s) {
    s.crcs.clear();
    for (size_t at = 0; at < s.out.size; at += kLargestIdat) {
        s.crcs.push_back(libdeflate_crc32(kIdatCrc, s.out.bytes.get() + at, std::min(kLargestIdat, s.out.size - at)));
    }
}

bool put(std::FILE* file, const void* data, size_t length) {
    return length == 0 || std::fwrite(data, 1, length, file) == length;
}

bool put_chunk(std::FILE* file, const char* type, const uint8_t* data, size_t length, uint32_t crc) {
    uint8_t head[8];
    store_be32(head, static_cast<uint32_t>(length));
    std::memcpy(head + 4, type, 4);
    uint8_t tail[4];
    store_be32(tail, crc);
    return put(file, head, 8) && put(file, data, length) && put(file, tail, 4);
}

bool put_small_chunk(std::FILE* file, const char* type, const uint8_t* data, size_t length) {
    return put_chunk(file, type, data, length, chunk_crc(type, data, length));
}

// Appends the zlib stream's end, the Adler-32 of all the rows, to the last
// segment.
void end_stream(Segment& s, uint32_t adler) {
    uint8_t end[4];
    store_be32(end, adler);
    s.out.reserve(s.out.size + 4);
    std::memcpy(s.out.bytes.get() + s.out.size, end, 4);
    if (s.crcs.size() * kLargestIdat == s.out.size) {
        s.crcs.push_back(kIdatCrc);  // the last chunk is full: the end gets one of its own
    }
    s.crcs.back() = libdeflate_crc32(s.crcs.back(), end, 4);
    s.out.size += 4;
}

// The segment's IDAT chunks, in order.
bool put_segment(std::FILE* file, const Segment& s) {
    for (size_t k = 0, at = 0; k < s.crcs.size(); ++k, at += kLargestIdat) {
        if (!put_chunk(file, "IDAT", s.out.bytes.get() + at, std::min(kLargestIdat, s.out.size - at), s.crcs[k])) {
            return false;
        }
    }
    return true;
}

// One thread's deflate stream and buffers, kept from segment to segment.
struct SegmentWriter {
    z_stream z{};
    bool ready = false;
    std::unique_ptr<uint8_t[]> filtered;  // a segment's rows, filtered
    std::unique_ptr<uint8_t[]> scratch;   // two rows of 16-bit samples made big-endian
    Segment segment;
    SegmentWriter(size_t filtered_bytes, size_t scratch_bytes) {
        filtered.reset(new uint8_t[filtered_bytes]);
        scratch.reset(new uint8_t[scratch_bytes]);
        ready = deflateInit2(&z, kLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~SegmentWriter() {
        if (ready) {
            deflateEnd(&z);
        }
    }
    SegmentWriter(const SegmentWriter&) = delete;
    SegmentWriter& operator=(const SegmentWriter&) = delete;
};

// Writes the image data. Returns an empty text or the reason of the failure.
std::string write_image_data(std::FILE* file, const WriteImage& im) {
    const size_t stride = im.row_bytes + 1;
    const uint32_t segment_rows = static_cast<uint32_t>(std::clamp<size_t>(kSegmentBytes / stride, 1, im.height));
    const int64_t segments = (static_cast<int64_t>(im.height) + segment_rows - 1) / segment_rows;
    // zlib's header: deflate with a 32 KB window, no dictionary, the fastest
    // level (as zlib writes it for level 1).
    static_assert(kLevel == 1, "the header below names level 1");
    const uint8_t zlib_header[2] = {0x78, 0x01};

    // Threads cannot throw out of the loop: the first failure in segment
    // order is kept, and the segments after it are skipped.
    std::atomic<bool> failed{false};
    const char* failure = nullptr;
    int failure_errno = 0;
    uint32_t adler = 1;
#pragma omp parallel if (segments > 1)
    {
        std::unique_ptr<SegmentWriter> writer;
        const char* error = nullptr;
        try {
            writer = std::make_unique<SegmentWriter>(static_cast<size_t>(segment_rows) * stride,
                                                     im.words != nullptr ? 2 * im.row_bytes : 0);
            if (!writer->ready) {
                error = "out of memory";
            }
        } catch (const std::bad_alloc&) {
            error = "out of memory";
        }
#pragma omp for ordered schedule(dynamic, 1)
        for (int64_t k = 0; k < segments; ++k) {
            const bool last_segment = k + 1 == segments;
            if (error == nullptr && !failed.load()) {
                Segment& segment = writer->segment;
                try {
                    const uint32_t first = static_cast<uint32_t>(k) * segment_rows;
                    const uint32_t last = std::min(im.height, first + segment_rows);
                    const uint8_t* rows = writer->filtered.get();
                    const size_t length = static_cast<size_t>(last - first) * stride;
                    filter_rows(im, first, last, writer->filtered.get(), writer->scratch.get());
                    segment.out.size = 0;
                    if (k == 0) {
                        segment.out.reserve(2);
                        std::memcpy(segment.out.bytes.get(), zlib_header, 2);
                        segment.out.size = 2;
                    }
                    if (deflateReset(&writer->z) != Z_OK ||
                        !deflate_onto(writer->z, rows, length, last_segment ? Z_FINISH : Z_SYNC_FLUSH, segment.out)) {
                        error = "compression failed";
                    }
                    segment.adler = libdeflate_adler32(1, rows, length);
                    segment.raw_length = length;
                    chunk_crcs(segment);
                } catch (const std::bad_alloc&) {
                    error = "out of memory";
                }
            }
#pragma omp ordered
            {
                if (!failed.load() && error != nullptr) {
                    failure = error;
                    failed = true;
                }
                if (!failed.load()) {
                    Segment& segment = writer->segment;
                    adler = k == 0 ? segment.adler
                                   : static_cast<uint32_t>(adler32_combine(adler, segment.adler,
                                                                          static_cast<z_off_t>(segment.raw_length)));
                    try {
                        if (last_segment) {
                            end_stream(segment, adler);
                        }
                        if (!put_segment(file, segment)) {
                            failure_errno = errno;
                            failed = true;
                        }
                    } catch (const std::bad_alloc&) {
                        failure = "out of memory";
                        failed = true;
                    }
                }
            }
        }
    }
    if (failure != nullptr) {
        return failure;
    }
    return failed ? std::strerror(failure_errno) : std::string();
}

}  // namespace

bool has_png_signature(const unsigned char* first_bytes, size_t count) {
    return count >= 8 && png_sig_cmp(first_bytes, 0, 8) == 0;
}

PixelImage read_png_file(std::FILE* file, const std::string& path, const std::string& what, uint64_t max_bytes,
                         PngReading way) {
    PixelImage image;
    if (!read_png(file, path, what, max_bytes, way, image)) {
        if (way == PngReading::PLAIN) {
            throw CliError{what + " '" + path + "': not a file the plain way reads"};
        }
        std::rewind(file);
        read_png(file, path, what, max_bytes, PngReading::LIBPNG, image);
    }
    return image;
}

std::string write_png_file(std::FILE* file, int width, int height, int channels, const uint8_t* bytes,
                           const uint16_t* words) {
    WriteImage im;
    im.width = static_cast<uint32_t>(width);
    im.height = static_cast<uint32_t>(height);
    im.bytes = bytes;
    im.words = words;
    im.pixel_bytes = static_cast<size_t>(channels) * (words != nullptr ? 2 : 1);
    im.row_bytes = static_cast<size_t>(width) * im.pixel_bytes;

    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    uint8_t ihdr[13];
    store_be32(ihdr, im.width);
    store_be32(ihdr + 4, im.height);
    ihdr[8] = words != nullptr ? 16 : 8;
    ihdr[9] = channels == 4 ? 6 : 2;  // RGBA or RGB
    ihdr[10] = 0;                     // deflate
    ihdr[11] = 0;                     // the five row filters
    ihdr[12] = 0;                     // not interlaced
    if (!put(file, kSignature, 8) || !put_small_chunk(file, "IHDR", ihdr, 13)) {
        return std::strerror(errno);
    }
    std::string error = write_image_data(file, im);
    if (!error.empty()) {
        return error;
    }
    if (!put_small_chunk(file, "IEND", nullptr, 0)) {
        return std::strerror(errno);
    }
    if (std::fflush(file) != 0 || std::ferror(file)) {
        return std::string("write failed (") + std::strerror(errno) + ")";
    }
    return {};
}
