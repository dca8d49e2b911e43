// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// libFuzzer entry: every input is a PNG file read from memory both ways
// (the plain way through libdeflate where it takes the file, and libpng),
// under a memory limit of 64 MiB for the image. A refusal is a CliError;
// the sanitizers report everything else. Where both ways read the file,
// they must give the same image.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/cli_error.h"
#include "cli/png_file.h"

namespace {

constexpr uint64_t kMaxImageBytes = uint64_t{64} << 20;

bool read_from_memory(const uint8_t* data, size_t size, PngReading way, PixelImage& image) {
    if (size == 0) return false;  // fmemopen takes no empty buffer
    std::FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (file == nullptr) std::abort();
    bool read = true;
    try {
        image = read_png_file(file, "fuzz.png", "input", kMaxImageBytes, way);
    } catch (const CliError&) {
        read = false;
    }
    std::fclose(file);
    return read;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PixelImage fastest;
    PixelImage libpng;
    const bool fastest_read = read_from_memory(data, size, PngReading::FASTEST, fastest);
    const bool libpng_read = read_from_memory(data, size, PngReading::LIBPNG, libpng);
    if (fastest_read && libpng_read &&
        (fastest.width != libpng.width || fastest.height != libpng.height || fastest.kind != libpng.kind ||
         fastest.rgba != libpng.rgba)) {
        std::fprintf(stderr, "qel fuzz: the two PNG readers give different images\n");
        std::abort();
    }
    return 0;
}
