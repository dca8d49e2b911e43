// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// libFuzzer entry: every input is a PNG file read both ways
// (the plain way through libdeflate where it takes the file, and libpng),
// under a memory limit of 64 MiB for the image. The file is a memory file
// (memfd): a regular file as the reader requires for the plain way, with
// nothing on disk. The chunks' checksums are
// made right first (else nearly every change the fuzzer makes ends at the
// first checksum). A refusal is a CliError; the sanitizers report
// everything else. Where both ways read the file, they must give the same
// image.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <zlib.h>

#include "cli/cli_error.h"
#include "cli/png_file.h"

namespace {

constexpr uint64_t kMaxImageBytes = uint64_t{64} << 20;

bool read_from_memory(const std::vector<uint8_t>& bytes, PngReading way, PixelImage& image) {
    const int fd = memfd_create("qel-fuzz-png", MFD_CLOEXEC);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
        ::lseek(fd, 0, SEEK_SET) != 0) {
        std::fprintf(stderr, "qel fuzz: cannot make a memory file\n");
        std::abort();
    }
    std::FILE* file = fdopen(fd, "rb");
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

// The file with every whole chunk's CRC computed over its type and data.
std::vector<uint8_t> with_right_checksums(const uint8_t* data, size_t size) {
    std::vector<uint8_t> file(data, data + size);
    size_t at = 8;  // past the signature
    while (at + 12 <= file.size()) {
        const uint64_t length = (uint64_t{file[at]} << 24) | (uint64_t{file[at + 1]} << 16) |
                                (uint64_t{file[at + 2]} << 8) | file[at + 3];
        if (length > file.size() - at - 12) break;
        const size_t end = at + 8 + static_cast<size_t>(length);
        const uLong crc = crc32(0, file.data() + at + 4, static_cast<uInt>(length + 4));
        for (int i = 0; i < 4; ++i) file[end + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
        at = end + 4;
    }
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> file = with_right_checksums(data, size);
    PixelImage fastest;
    PixelImage libpng;
    const bool fastest_read = read_from_memory(file, PngReading::FASTEST, fastest);
    const bool libpng_read = read_from_memory(file, PngReading::LIBPNG, libpng);
    if (fastest_read && libpng_read &&
        (fastest.width != libpng.width || fastest.height != libpng.height || fastest.kind != libpng.kind ||
         fastest.rgba != libpng.rgba)) {
        std::fprintf(stderr, "qel fuzz: the two PNG readers give different images\n");
        std::abort();
    }
    return 0;
}
