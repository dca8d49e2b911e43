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

// A PNG file, open at its start, as straight RGBA in its own units (8 or 16
// bits): colour from the first channels (grey repeats its one), alpha from
// the alpha channel, or opaque. The image may take at most `max_bytes` of
// memory; its pixels fill the image as they are decoded, so a file that
// ends early fails before it costs the memory its header asks for. Throws
// CliError naming `path` as `what` with the reason.
PixelImage read_png_file(std::FILE* file, const std::string& path, const std::string& what, uint64_t max_bytes);

// Writes 8-bit (`bytes`) or 16-bit (`words`) samples, 3 or 4 channels, with
// zlib level 2 over the "sub" row filter, to an open file. Returns an empty
// text or the reason of the failure.
std::string write_png_file(std::FILE* file, int width, int height, int channels, const uint8_t* bytes,
                           const uint16_t* words);

// The widest and tallest PNG libpng writes.
inline constexpr int64_t PNG_LARGEST_EDGE = 0x7fffffff;
