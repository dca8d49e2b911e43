// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// PNG files straight through libpng: what qel-render reads and writes most,
// without loading OpenImageIO. Reads what OpenImageIO's PNG reader gives for
// the same file (the samples as stored, palette and grey of fewer than 8 bits
// expanded, a transparency chunk turned into alpha, colour left straight).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "cli/pixel_image.h"

// The PNG signature: the first eight bytes of every PNG file.
bool has_png_signature(const unsigned char* first_bytes, size_t count);

// How a PNG file is read. The plain way takes a plain file (8 or 16-bit
// grey, grey and alpha, RGB or RGBA, not interlaced, without a transparency
// chunk) laid out as usual, when the memory limit allows for its image data
// held whole: it inflates that data in one call with libdeflate, then
// converts the rows on every thread. libpng reads every other file, row by
// row, and still reads the header and the chunks before the image data of a
// plain one. Both give the same pixels and refuse the same files.
enum class PngReading {
    FASTEST,  // the plain way where it takes the file, else libpng
    LIBPNG,   // libpng whatever the file (for comparing the two)
    PLAIN,    // the plain way, or a CliError where it does not take the file (for tests)
};

// A PNG file, open at its start, as straight RGBA in its own units (8 or 16
// bits): colour from the first channels (grey repeats its one), alpha from
// the alpha channel, or opaque. The image may take at most `max_bytes` of
// memory; its pixels fill the image as they are decoded, so a file that
// ends early fails before it costs the memory its header asks for. Throws
// CliError naming `path` as `what` with the reason.
PixelImage read_png_file(std::FILE* file, const std::string& path, const std::string& what, uint64_t max_bytes,
                         PngReading way = PngReading::FASTEST);

// Writes 8-bit (`bytes`) or 16-bit (`words`) samples, 3 or 4 channels, with
// zlib level 1 over the "sub" or "up" row filter (whichever suits the row),
// to an open file: the rows are deflated in segments on every thread into
// one zlib stream, the same bytes whatever the number of threads. Returns an empty text or the reason of the
// failure.
std::string write_png_file(std::FILE* file, int width, int height, int channels, const uint8_t* bytes,
                           const uint16_t* words);

// The widest and tallest PNG libpng writes.
inline constexpr int64_t PNG_LARGEST_EDGE = 0x7fffffff;
