// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "cli/exr_header_check.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "cli/cli_error.h"
#include "cli/memory_limit.h"

namespace {

int32_t le32(const unsigned char* b) {
    return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                                static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
}

struct ExrFile {
    std::FILE* f;
    uint64_t size;
    uint64_t at = 0;

    bool read(void* to, size_t bytes) {
        if (std::fread(to, 1, bytes, f) != bytes) return false;
        at += bytes;
        return true;
    }
    bool skip(uint64_t bytes) {
        if (bytes > size - std::min(size, at) || std::fseek(f, static_cast<long>(bytes), SEEK_CUR) != 0) return false;
        at += bytes;
        return true;
    }
    bool int32(int32_t& value) {
        unsigned char b[4];
        if (!read(b, 4)) return false;
        value = le32(b);
        return true;
    }
    // A name as the reader takes it: up to 255 characters and a zero.
    bool name(std::string& text) {
        text.clear();
        for (;;) {
            const int c = std::fgetc(f);
            if (c == EOF || text.size() > 255) return false;
            ++at;
            if (c == 0) return true;
            text.push_back(static_cast<char>(c));
        }
    }
    uint64_t left() const { return size - std::min(size, at); }
};

// Bytes the reader takes for a value of each type whatever size the field
// declares.
const std::map<std::string, uint64_t>& fixed_sizes() {
    static const std::map<std::string, uint64_t> sizes = {
        {"box2i", 16}, {"box2f", 16}, {"chromaticities", 32}, {"compression", 1}, {"deepImageState", 1},
        {"double", 8}, {"envmap", 1}, {"float", 4}, {"int", 4}, {"keycode", 28}, {"lineOrder", 1},
        {"m33f", 36}, {"m33d", 72}, {"m44f", 64}, {"m44d", 128}, {"rational", 8}, {"tiledesc", 9},
        {"timecode", 8}, {"v2i", 8}, {"v2f", 8}, {"v2d", 16}, {"v3i", 12}, {"v3f", 12}, {"v3d", 24},
    };
    return sizes;
}

// Lines in one chunk of a scanline part, by its compression.
int64_t lines_per_chunk(int compression) {
    switch (compression) {
        case 3: case 5: return 16;                  // ZIP, PXR24
        case 4: case 6: case 7: case 8: return 32;  // PIZ, B44, B44A, DWAA
        case 9: return 256;                         // DWAB
        default: return 1;                          // none, RLE, ZIPS
    }
}

struct Part {
    int compression = 0;
    int64_t width = 0;
    int64_t height = 0;
    bool tiled = false;
    uint64_t tile_width = 0;
    uint64_t tile_height = 0;
    uint64_t channels = 0;
    int64_t chunk_count = -1;  // as declared, in multi-part and deep files
};

struct Refusal {
    std::string why;
};

// Walks one attribute's value as the reader reads it; false where the
// reader stops on its own (the file ends), Refusal where it would take
// memory the file cannot back.
bool walk_value(ExrFile& file, const std::string& name, const std::string& type, int32_t size, Part& part) {
    const auto fixed = fixed_sizes().find(type);
    if (fixed != fixed_sizes().end()) {
        unsigned char value[128];
        if (!file.read(value, fixed->second)) return false;
        if (name == "compression" && type == "compression") part.compression = value[0];
        if (name == "dataWindow" && type == "box2i") {
            part.width = int64_t{le32(&value[8])} - le32(&value[0]) + 1;
            part.height = int64_t{le32(&value[12])} - le32(&value[4]) + 1;
        }
        if (name == "chunkCount" && type == "int") part.chunk_count = le32(value);
        if (name == "tiles" && type == "tiledesc") {
            part.tiled = true;
            part.tile_width = static_cast<uint32_t>(le32(&value[0]));
            part.tile_height = static_cast<uint32_t>(le32(&value[4]));
        }
        return true;
    }
    if (type == "chlist") {  // channels up to an empty name, whatever the size says
        std::string channel;
        for (;;) {
            if (!file.name(channel)) return false;
            if (channel.empty()) return true;
            if (!file.skip(16)) return false;
            if (name == "channels") ++part.channels;
        }
    }
    if (type == "preview") {  // width, height, then 4 bytes a pixel
        int32_t width = 0;
        int32_t height = 0;
        if (!file.int32(width) || !file.int32(height)) return false;
        const uint64_t bytes = uint64_t{static_cast<uint32_t>(width)} * static_cast<uint32_t>(height) * 4;
        if (bytes > file.left()) {
            throw Refusal{"its header's '" + name + "' declares a preview of " + std::to_string(bytes) +
                          " bytes, more than the file holds"};
        }
        return file.skip(bytes);
    }
    // Strings, vectors and types the reader does not know: read whole, at
    // the declared size.
    if (static_cast<uint64_t>(size) > file.left()) {
        throw Refusal{"its header's '" + name + "' declares " + std::to_string(size) +
                      " bytes, more than the file holds"};
    }
    if (type == "stringvector") {  // each string's own length, within the field
        for (int64_t read = 0; read < size;) {
            int32_t length = 0;
            if (!file.int32(length)) return false;
            read += 4;
            if (length < 0) return false;
            if (static_cast<uint64_t>(length) > file.left()) {
                throw Refusal{"a string in its header's '" + name + "' declares " + std::to_string(length) +
                              " bytes, more than the file holds"};
            }
            if (!file.skip(static_cast<uint64_t>(length))) return false;
            read += length;
        }
        return true;
    }
    return file.skip(static_cast<uint64_t>(size));
}

// The parts' headers as the reader reads them; false where it stops on its own.
bool walk_headers(ExrFile& file, bool multipart, std::vector<Part>& parts) {
    std::string name;
    std::string type;
    bool in_header = false;
    for (;;) {
        if (!file.name(name)) return false;
        if (name.empty()) {
            if (!in_header || !multipart) return true;  // the end of the list of headers
            in_header = false;
            continue;
        }
        if (!in_header) {
            in_header = true;
            parts.emplace_back();
        }
        int32_t size = 0;
        if (!file.name(type) || !file.int32(size) || size < 0) return false;
        if (!walk_value(file, name, type, size, parts.back())) return false;
    }
}

}  // namespace

void check_exr_header(const std::string& path, const std::string& what, uint64_t max_bytes) {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
    struct stat st {};
    if (f == nullptr || ::fstat(::fileno(f.get()), &st) != 0) {
        return;
    }
    ExrFile file{f.get(), static_cast<uint64_t>(st.st_size)};
    unsigned char start[8];
    if (!file.read(start, 8) || std::memcmp(start, "\x76\x2f\x31\x01", 4) != 0) {
        return;
    }
    const bool single_tiled = (start[5] & 0x02) != 0;
    const bool multipart = (start[5] & 0x10) != 0;
    std::vector<Part> parts;
    try {
        if (!walk_headers(file, multipart, parts) || parts.empty()) {
            return;
        }
        const Part& first = parts.front();
        if (first.width > 0 && first.height > 0) {
            check_image_memory(path, what, static_cast<uint64_t>(first.width), static_cast<uint64_t>(first.height),
                               static_cast<uint64_t>(first.width) * static_cast<uint64_t>(first.height) * 16,
                               max_bytes);
        }
        // The reader takes whole tiles of every channel, however little of a
        // tile the picture covers: a tile costing more than the whole picture
        // (and more than 64 MB) would take gigabytes for a few pixels.
        if (first.tiled && first.width > 0 && first.height > 0) {
            const uint64_t channels = std::max<uint64_t>(first.channels, 1);
            const uint64_t picture = static_cast<uint64_t>(first.width) * static_cast<uint64_t>(first.height);
            const uint64_t allowed = std::max(picture * channels * 8, uint64_t{64} << 20);
            if (first.tile_width * first.tile_height > allowed / (channels * 8)) {  // no overflow
                throw Refusal{"its tiles of " + std::to_string(first.tile_width) + " x " +
                              std::to_string(first.tile_height) + " pixels are larger than its picture of " +
                              std::to_string(first.width) + " x " + std::to_string(first.height)};
            }
        }
        // The tables of chunk offsets follow the headers, 8 bytes a chunk.
        uint64_t chunks = 0;
        for (const Part& part : parts) {
            if (part.chunk_count >= 0) {
                chunks += static_cast<uint64_t>(part.chunk_count);
            } else if (!part.tiled && !(single_tiled && !multipart) && part.height > 0) {
                const int64_t lines = lines_per_chunk(part.compression);
                chunks += static_cast<uint64_t>((part.height + lines - 1) / lines);
            }
        }
        if (chunks > file.left() / 8) {
            throw Refusal{"its header declares " + std::to_string(chunks) + " chunks of pixels, more than the file holds"};
        }
    } catch (const Refusal& refusal) {
        throw CliError{what + " '" + path + "': damaged or cut off (" + refusal.why + ")"};
    }
}
