// Image files with the conventions that make renders reproducible: straight
// colour inside the tool, associated-alpha files (OpenEXR) unpremultiplied on
// read where alpha > 0 and premultiplied on write, opaque alpha for files
// without it, and whole-file atomic writes. PNG files go straight through
// libpng; every other format through OpenImageIO, in a module loaded on first
// use (oiio_image_io.h).
#pragma once

#include <string>

#include "cli/pixel_image.h"

// Reads the first image of a file into straight RGBA. Integer files of 8 and
// 16 bits keep their sample values; any other file is read as float (integer
// files of other sizes normalised to 0..1). Throws CliError when the file is
// missing, unreadable or of a format OpenImageIO does not read; `what` names
// the file's role in the message ("input", "noise layer").
PixelImage read_image(const std::string& path, const std::string& what);

// read_image through OpenImageIO whatever the format (for comparing the two
// PNG readers).
PixelImage read_image_with_oiio(const std::string& path, const std::string& what);

// How an output file will be written.
struct OutputPlan {
    std::string format;        // OpenImageIO's format name ("png", "openexr", ...)
    SampleKind kind = SampleKind::UINT8;
    bool alpha = true;         // false: the format holds no alpha (composited over black)
    bool associated = false;   // the format stores associated (premultiplied) colour
    std::string note;          // a one-line note when the render depth does not fit
};

// The plan for writing a render of `depth` (8, 16, 32) to `path`: the render
// depth where the format holds it, else the nearest depth it holds. Throws
// CliError for a format OpenImageIO cannot write, or a folder that is missing
// or not writable, so that nothing is rendered for an output that cannot be
// written.
OutputPlan plan_output(const std::string& path, int depth);

// Writes the image (straight colour in the file units of plan.kind) to a
// temporary file in the same folder and renames it to `path`, so a failure
// never leaves a partial or truncated file at `path`. Throws CliError.
void write_image(const std::string& path, const PixelImage& image, const OutputPlan& plan);
