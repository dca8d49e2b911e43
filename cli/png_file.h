// PNG files straight through libpng: what qel-render reads and writes most,
// without loading OpenImageIO. Reads what OpenImageIO's PNG reader gives for
// the same file (the samples as stored, palette and grey of fewer than 8 bits
// expanded, a transparency chunk turned into alpha, colour left straight).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/pixel_image.h"

// Whether the file starts with the PNG signature.
bool is_png_file(const std::string& path);

// A PNG file as straight RGBA in its own units (8 or 16 bits): colour from
// the first channels (grey repeats its one), alpha from the alpha channel, or
// opaque. Throws CliError with `what` and the reason.
PixelImage read_png_file(const std::string& path, const std::string& what);

// Writes 8-bit (`bytes`) or 16-bit (`words`) samples, 3 or 4 channels, with
// zlib level 2 over the "sub" row filter. Returns an empty text or the reason
// of the failure.
std::string write_png_file(const std::string& path, int width, int height, int channels,
                           const uint8_t* bytes, const uint16_t* words);
