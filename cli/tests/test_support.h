// Helpers shared by the qel-render tests: a scratch folder per test, small
// fixture images, and running the built qel-render.
#pragma once

#include <string>
#include <vector>

#include "cli/pixel_image.h"

// A fresh folder under the system's temporary folder, removed by the destructor.
struct ScratchDir {
    std::string path;
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    std::string file(const std::string& name) const { return path + "/" + name; }
    // Names of the entries in the folder, sorted.
    std::vector<std::string> entries() const;
};

struct RunResult {
    int status = -1;  // exit status
    std::string out;
    std::string err;
};

// Runs the built qel-render with the arguments (each quoted for the shell).
RunResult run_qel_render(const std::vector<std::string>& args);

// A 24 × 16 image in the units of `kind`: transparent, with an opaque 8 × 8
// square of colour and a half-transparent pixel.
PixelImage fixture_image(SampleKind kind);

// Writes an image with the tool's own conventions (straight colour, or
// associated where the format wants it).
void write_fixture(const std::string& path, const PixelImage& image);

bool file_exists(const std::string& path);

// The file's bytes; empty when it cannot be read.
std::string file_bytes(const std::string& path);
