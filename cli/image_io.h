// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// Image files with the conventions that make renders reproducible: straight
// colour inside the tool, associated-alpha files (OpenEXR) unpremultiplied on
// read where alpha > 0 and premultiplied on write, opaque alpha for files
// without it, and outputs written whole or not at all (output_file.h). PNG
// files go straight through libpng; every other format through
// OpenImageIO, in a module loaded on first use (oiio_image_io.h).
#pragma once

#include <cstdint>
#include <string>

#include "cli/pixel_image.h"

// Reads the first image of a file into straight RGBA. Integer files of 8 and
// 16 bits keep their sample values; any other file is read as float (integer
// files of other sizes normalised to 0..1). The file must be a regular file
// whose first bytes are those of its format (PNG by its signature, every
// other format by the reader its extension names); its pixels may take at
// most `max_bytes`. Damaged and truncated files are refused. Throws CliError
// naming the file as `what` ("input", "noise layer") and the reason.
PixelImage read_image(const std::string& path, const std::string& what, uint64_t max_bytes);

// read_image through OpenImageIO whatever the format (for comparing the two
// PNG readers).
PixelImage read_image_with_oiio(const std::string& path, const std::string& what, uint64_t max_bytes);

// How an output file will be written.
struct OutputPlan {
    std::string format;        // OpenImageIO's format name ("png", "openexr", ...)
    SampleKind kind = SampleKind::UINT8;
    bool alpha = true;         // false: the format holds no alpha (composited over black)
    bool associated = false;   // the format stores associated (premultiplied) colour
    bool windows = false;      // the format keeps a data window inside a display window
    int64_t largest_edge = 0;  // the widest and tallest image the format holds
    int64_t smallest_edge = 1;  // the narrowest and shortest
    std::string note;          // a one-line note when the render depth does not fit
};

// The plan for writing a render of `depth` (8, 16, 32) to `path`: the render
// depth where the format holds it, else the nearest depth it holds. Checks
// the output as check_output does, and that the format can be written, so
// that nothing is rendered for an output that cannot be written. Throws
// CliError.
OutputPlan plan_output(const std::string& path, int depth);

// The file name's extension in lower case, with its dot (".png"); "" when
// it has none.
std::string lower_extension(const std::string& path);

// Throws CliError when the format cannot hold an image of width × height.
void check_output_size(const std::string& path, const OutputPlan& plan, int width, int height);

// Writes the image (straight colour in the file units of plan.kind) through
// a temporary file put in the output's place when complete (output_file.h).
// Throws CliError.
void write_image(const std::string& path, const PixelImage& image, const OutputPlan& plan);
