// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// libFuzzer entry: every input is an image file for OpenImageIO's readers:
// its first byte picks TIFF or OpenEXR, the rest is the file. The bytes are
// written to a file of that extension in a folder of this process's own
// (OpenImageIO's readers open files by name) and read with the reader
// qel-render uses for such files, under a memory limit of 64 MiB. A
// refusal is a message; the sanitizers report everything else.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cli/oiio_image_io.h"

extern "C" const OiioImageIo* qel_oiio_image_io();

namespace {

constexpr uint64_t kMaxImageBytes = uint64_t{64} << 20;

// The folder, made once, emptied and removed when the process exits (the
// fuzzing script points TMPDIR into the build tree, so that a crash leaves
// nothing elsewhere).
struct Scratch {
    std::string folder;
    std::string files[2];
    Scratch() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qel-fuzz-oiio-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            std::fprintf(stderr, "qel fuzz: cannot make a folder in %s (%s)\n", pattern.c_str(), std::strerror(errno));
            std::abort();
        }
        folder = pattern;
        files[0] = folder + "/input.tif";
        files[1] = folder + "/input.exr";
    }
    void remove() const {
        for (const std::string& file : files) ::unlink(file.c_str());
        ::rmdir(folder.c_str());
    }
};

const Scratch& scratch() {
    static const Scratch s;
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    scratch();
    std::atexit([] { scratch().remove(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::string& path = scratch().files[data[0] & 1];
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || std::fwrite(data + 1, 1, size - 1, file) != size - 1 || std::fclose(file) != 0) {
        std::fprintf(stderr, "qel fuzz: cannot write %s\n", path.c_str());
        std::abort();
    }
    PixelImage image;
    const std::string why = qel_oiio_image_io()->read(path, "input", kMaxImageBytes, image);
    if (why.empty()) {
        const size_t samples = static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4;
        if (image.width < 1 || image.height < 1 || image.rgba.size() != samples) {
            std::fprintf(stderr, "qel fuzz: an image of %d x %d read with %zu samples\n", image.width, image.height,
                         image.rgba.size());
            std::abort();
        }
    }
    return 0;
}
