// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "cli/oiio_image_io.h"

#include <OpenImageIO/filesystem.h>
#include <OpenImageIO/imageio.h>
#include <omp.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

#include "cli/cli_error.h"
#include "cli/exr_header_check.h"
#include "cli/memory_limit.h"
#include "cli/sample_values.h"

namespace {

// A library's error as one short line: its first distinct lines (not the
// bare file name some readers put first), at most 240 characters.
std::string oiio_error(const std::string& own, const std::string& path = {},
                       const std::string& silent = "unknown error") {
    const std::string all = own.empty() ? OIIO::geterror() : own;
    std::string e;
    size_t lines = 0;
    for (size_t start = 0; start < all.size() && lines < 2;) {
        size_t end = all.find('\n', start);
        if (end == std::string::npos) {
            end = all.size();
        }
        std::string line = all.substr(start, end - start);
        start = end + 1;
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) {
            line.pop_back();
        }
        if (line.empty() || line == path || e.find(line) != std::string::npos) {
            continue;
        }
        e += (e.empty() ? "" : "; ") + line;
        ++lines;
    }
    if (e.size() > 240) {
        e = e.substr(0, 237) + "...";
    }
    return e.empty() ? silent : e;
}

SampleKind kind_of(OIIO::TypeDesc format) {
    if (format == OIIO::TypeDesc::UINT8) {
        return SampleKind::UINT8;
    }
    if (format == OIIO::TypeDesc::UINT16) {
        return SampleKind::UINT16;
    }
    return SampleKind::FLOAT;
}

OIIO::TypeDesc type_of(SampleKind kind) {
    switch (kind) {
        case SampleKind::UINT8: return OIIO::TypeDesc::UINT8;
        case SampleKind::UINT16: return OIIO::TypeDesc::UINT16;
        case SampleKind::FLOAT: return OIIO::TypeDesc::FLOAT;
    }
    return OIIO::TypeDesc::FLOAT;
}

// The sample kinds a format holds, by OpenImageIO format name.
std::vector<SampleKind> kinds_held(const std::string& format) {
    using K = SampleKind;
    if (format == "png" || format == "pnm" || format == "sgi") return {K::UINT8, K::UINT16};
    if (format == "tiff") return {K::UINT8, K::UINT16, K::FLOAT};
    if (format == "openexr" || format == "hdr") return {K::FLOAT};
    return {K::UINT8};
}

// The widest and tallest image a format holds.
int64_t largest_edge(const std::string& format) {
    if (format == "jpeg") return 65500;
    if (format == "webp") return 16383;
    if (format == "gif" || format == "targa" || format == "iff") return 65535;
    if (format == "ico") return 256;
    return INT_MAX;
}

// Nearest first; between two equally near depths the deeper one, which loses nothing.
std::vector<SampleKind> preference(int depth) {
    using K = SampleKind;
    if (depth == 8) return {K::UINT8, K::UINT16, K::FLOAT};
    if (depth == 16) return {K::UINT16, K::UINT8, K::FLOAT};
    return {K::FLOAT, K::UINT16, K::UINT8};
}

std::string kind_text(SampleKind kind) {
    switch (kind) {
        case SampleKind::UINT8: return "8-bit integers";
        case SampleKind::UINT16: return "16-bit integers";
        case SampleKind::FLOAT: return "32-bit float";
    }
    return {};
}

std::string depth_text(int depth) { return depth == 32 ? "32-bit float" : std::to_string(depth) + "-bit"; }

// How the file's channels become straight RGBA: colour from the first three
// (or the first, repeated, for grey), alpha from the channel the file marks
// as alpha, or opaque.
struct ChannelUse {
    int colour = 3;  // 3 channels, or 1 (grey)
    int alpha = -1;
    int read = 0;    // channels read: 0 .. read − 1
};

ChannelUse channel_use(const OIIO::ImageSpec& spec, std::vector<std::string>& notes) {
    ChannelUse use;
    use.alpha = spec.alpha_channel >= 0 && spec.alpha_channel < spec.nchannels ? spec.alpha_channel : -1;
    // Some readers (GIF) name the alpha channel without marking it.
    for (int c = 0; use.alpha < 0 && c < spec.nchannels && c < static_cast<int>(spec.channelnames.size()); ++c) {
        if (c >= 1 && (spec.channelnames[c] == "A" || spec.channelnames[c] == "Alpha")) {
            use.alpha = c;
        }
    }
    const int others = spec.nchannels - (use.alpha >= 0 ? 1 : 0);
    use.colour = others >= 3 && (use.alpha < 0 || use.alpha >= 3) ? 3 : 1;
    use.read = std::max(use.colour, use.alpha + 1);
    std::string unused;
    for (int c = 0; c < spec.nchannels; ++c) {
        if (c >= use.colour && c != use.alpha) {
            const std::string name = c < static_cast<int>(spec.channelnames.size()) ? spec.channelnames[c] : "";
            unused += (unused.empty() ? "" : ", ") + (name.empty() ? std::to_string(c) : name);
        }
    }
    if (!unused.empty()) {
        notes.push_back(std::string(use.colour == 1 ? "grey from channel " : "colour from channels ") +
                        (use.colour == 1 ? std::string(spec.channel_name(0)) : std::string("1 to 3")) +
                        (use.alpha >= 0 ? ", alpha from channel " + std::string(spec.channel_name(use.alpha))
                                        : ", no channel marked as alpha (opaque)") +
                        "; channel(s) " + unused + " not used");
    }
    return use;
}

// The GIF reader makes the whole canvas its header declares when it opens
// the file, before any pixel is known to be there: that canvas (4 bytes a
// pixel) and the image made from it are checked against the limit first.
// So is an OpenEXR header (check_exr_header).
void check_declared_canvas(const std::string& path, const std::string& what, uint64_t max_bytes) {
    unsigned char header[10] = {};
    std::FILE* f = std::fopen(path.c_str(), "rb");
    const size_t got = f != nullptr ? std::fread(header, 1, sizeof header, f) : 0;
    if (f != nullptr) {
        std::fclose(f);
    }
    if (got == sizeof header && std::memcmp(header, "GIF8", 4) == 0) {
        const uint64_t width = header[6] | header[7] << 8;
        const uint64_t height = header[8] | header[9] << 8;
        check_image_memory(path, what, width, height, width * height * (4 + 16), max_bytes);
    }
    if (got >= 4 && std::memcmp(header, "\x76\x2f\x31\x01", 4) == 0) {
        check_exr_header(path, what, max_bytes);
    }
}

PixelImage read_oiio(const std::string& path, const std::string& what, uint64_t max_bytes) {
    check_declared_canvas(path, what, max_bytes);
    // Keep straight colour as the file stores it instead of associating it.
    OIIO::ImageSpec config;
    config.attribute("oiio:UnassociatedAlpha", 1);
    auto in = OIIO::ImageInput::open(path, &config);
    if (!in) {
        throw CliError{what + " '" + path + "': unsupported or unreadable image (" +
                       oiio_error("", path, "damaged or cut off; its reader gave no reason") + ")"};
    }
    const OIIO::ImageSpec spec = in->spec();
    if (spec.width <= 0 || spec.height <= 0 || spec.nchannels <= 0 || spec.depth > 1) {
        throw CliError{what + " '" + path + "': not a 2D image with pixels"};
    }
    if (spec.deep) {
        throw CliError{what + " '" + path + "': a deep image (several samples a pixel), which qel-render does not "
                       "read; flatten it first (oiiotool IN --flatten -o OUT)"};
    }
    PixelImage image;
    image.width = spec.width;
    image.height = spec.height;
    image.kind = kind_of(spec.format);
    image.windows = ImageWindows{spec.x, spec.y, spec.full_x, spec.full_y, spec.full_width, spec.full_height};
    if (spec.full_width == spec.width && spec.full_height == spec.height && spec.full_x == spec.x &&
        spec.full_y == spec.y && spec.x == 0 && spec.y == 0) {
        image.windows = ImageWindows{};
    }
    // The images a file holds, as its reader counts them. Moving to another
    // image and back would be simpler, but some readers fail to come back.
    const int parts = spec.get_int_attribute("oiio:subimages", 1);
    if (parts > 1) {
        image.notes.push_back("holds " + std::to_string(parts) + " images; only the first is rendered");
    }
    // A reader that decodes while it opens (a progressive JPEG) reports a
    // file that ends early already then.
    const std::string opened = in->geterror();
    if (!opened.empty()) {
        throw CliError{what + " '" + path + "': cannot read its pixels (" + oiio_error(opened, path) + ")"};
    }
    const ChannelUse use = channel_use(spec, image.notes);

    // The pixels arrive a band of rows at a time, into an image whose memory
    // is touched only as they arrive: a file that ends early fails before it
    // costs what its header asks for.
    const OIIO::TypeDesc type = type_of(image.kind);
    const size_t pixels = static_cast<size_t>(spec.width) * static_cast<size_t>(spec.height);
    const size_t row_samples = static_cast<size_t>(spec.width) * static_cast<size_t>(use.read);
    // Bands of whole rows of tiles in a tiled file.
    const int tile_rows = spec.tile_width > 0 && spec.tile_height > 0 ? spec.tile_height : 1;
    int band = static_cast<int>(std::clamp<size_t>((size_t{32} << 20) / (row_samples * type.size()), 1, 256));
    band = std::max(1, band / tile_rows) * tile_rows;
    check_image_memory(path, what, static_cast<uint64_t>(spec.width), static_cast<uint64_t>(spec.height),
                       static_cast<uint64_t>(pixels) * 16 + static_cast<uint64_t>(band) * row_samples * type.size(),
                       max_bytes);
    std::unique_ptr<unsigned char[]> band_data(new unsigned char[static_cast<size_t>(band) * row_samples * type.size()]);
    // A sample of the band as stored: 8 or 16-bit integers, or floats.
    const auto sample = [&](size_t k) {
        switch (image.kind) {
            case SampleKind::UINT8: return static_cast<float>(band_data[k]);
            case SampleKind::UINT16: return static_cast<float>(reinterpret_cast<const uint16_t*>(band_data.get())[k]);
            case SampleKind::FLOAT: break;
        }
        return reinterpret_cast<const float*>(band_data.get())[k];
    };
    const bool straight = use.alpha < 0 || spec.get_int_attribute("oiio:UnassociatedAlpha", 0) != 0;
    const float full = static_cast<float>(full_scale(image.kind));
    for (int y = 0; y < spec.height; y += band) {
        const int rows = std::min(band, spec.height - y);
        const bool read = tile_rows > 1 || spec.tile_width > 0
                              ? in->read_tiles(0, 0, spec.x, spec.x + spec.width, spec.y + y, spec.y + y + rows, spec.z,
                                               spec.z + 1, 0, use.read, type, band_data.get())
                              : in->read_scanlines(0, 0, spec.y + y, spec.y + y + rows, 0, 0, use.read, type,
                                                   band_data.get());
        if (!read ||
            in->has_error()) {
            throw CliError{what + " '" + path + "': cannot read its pixels (" +
                           oiio_error(in->geterror(), path, "damaged or cut off; its reader gave no reason") + ")"};
        }
        if (y == 0) {
            image.rgba.resize(pixels * 4);  // once the file has shown it holds pixels
        }
        const size_t band_pixels = static_cast<size_t>(rows) * static_cast<size_t>(spec.width);
        float* d = &image.rgba[static_cast<size_t>(y) * static_cast<size_t>(spec.width) * 4];
        for (size_t i = 0; i < band_pixels; ++i, d += 4) {
            const size_t first = i * static_cast<size_t>(use.read);
            const float alpha = use.alpha >= 0 ? sample(first + static_cast<size_t>(use.alpha)) : full;
            for (int c = 0; c < 3; ++c) {
                d[c] = sample(first + static_cast<size_t>(use.colour == 3 ? c : 0));
                if (!straight && alpha > 0.0f) {
                    d[c] = d[c] * full / alpha;
                }
            }
            d[3] = alpha;
        }
    }
    in->close();
    return image;
}

OutputPlan plan_oiio(const std::string& path, int depth) {
    auto out = OIIO::ImageOutput::create(path);
    if (!out) {
        throw CliError{"output '" + path + "': unsupported image format (" + oiio_error("") + ")"};
    }
    OutputPlan plan;
    plan.format = out->format_name();
    if (!out->supports("ioproxy")) {
        throw CliError{"output '" + path + "': " + plan.format +
                       " files are written only by name, not into a file qel-render made safely; "
                       "choose another format (PNG, TIFF, OpenEXR, JPEG, ...)"};
    }
    plan.alpha = out->supports("alpha");
    plan.associated = plan.format == "openexr";
    plan.windows = plan.format == "openexr";
    plan.largest_edge = largest_edge(plan.format);
    // The JPEG 2000 writer makes files it cannot read back below 32 pixels
    // (its resolution levels need them) and says nothing.
    plan.smallest_edge = plan.format == "jpeg2000" ? 32 : 1;
    const std::vector<SampleKind> held = kinds_held(plan.format);
    for (SampleKind k : preference(depth)) {
        if (std::find(held.begin(), held.end(), k) != held.end()) {
            plan.kind = k;
            break;
        }
    }
    if (depth_for(plan.kind) != depth) {
        plan.note = "note: " + plan.format + " does not hold " + depth_text(depth) + " samples; writing " +
                    kind_text(plan.kind);
    }
    return plan;
}

void write_oiio(std::FILE* file, const std::string& path, const PixelImage& image, const OutputPlan& plan) {
    // The JPEG library ends the program when a write fails (a full disk):
    // JPEG files are made in memory and written here.
    const bool in_memory = plan.format == "jpeg";
    std::vector<unsigned char> encoded;
    OIIO::Filesystem::IOFile file_proxy(file, OIIO::Filesystem::IOProxy::Write);
    OIIO::Filesystem::IOVecOutput memory_proxy(encoded);
    OIIO::Filesystem::IOProxy* proxy = in_memory ? static_cast<OIIO::Filesystem::IOProxy*>(&memory_proxy) : &file_proxy;
    auto out = OIIO::ImageOutput::create(path);
    if (!out || !out->set_ioproxy(proxy)) {
        throw CliError{"output '" + path + "': cannot write (" + oiio_error(out ? out->geterror() : "") + ")"};
    }
    // Associate colour with alpha where the format wants it; a format without
    // alpha gets the image composited over black.
    const int channels = plan.alpha ? 4 : 3;
    const double full = full_scale(plan.kind);
    const bool multiply = plan.associated || !plan.alpha;
    const size_t pixels = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
    std::vector<float> values(pixels * static_cast<size_t>(channels));
    for (size_t p = 0; p < pixels; ++p) {
        const float* s = &image.rgba[p * 4];
        float* d = &values[p * static_cast<size_t>(channels)];
        for (int c = 0; c < 3; ++c) {
            d[c] = multiply ? static_cast<float>(s[c] * (s[3] / full)) : s[c];
        }
        if (plan.alpha) {
            d[3] = s[3];
        }
    }
    OIIO::ImageSpec spec(image.width, image.height, channels, type_of(plan.kind));
    if (plan.windows && !image.windows.whole_frame()) {
        spec.x = image.windows.x;
        spec.y = image.windows.y;
        spec.full_x = image.windows.display_x;
        spec.full_y = image.windows.display_y;
        spec.full_width = image.windows.display_width;
        spec.full_height = image.windows.display_height;
    }
    if (plan.alpha) {
        spec.alpha_channel = 3;
        if (!plan.associated) {
            spec.attribute("oiio:UnassociatedAlpha", 1);
        }
    }
    if (plan.format == "png") {
        // Fast compression: zlib level 2 over the "sub" row filter writes a
        // full-HD frame three to four times faster than the library's default
        // (level 6, adaptive filters), for files about a third larger.
        spec.attribute("png:compressionLevel", 2);
        spec.attribute("png:filter", 16);  // PNG_FILTER_SUB
    }
    if (!out->open(path, spec)) {
        throw CliError{"output '" + path + "': cannot write (" + oiio_error(out->geterror()) + ")"};
    }
    bool ok = false;
    if (plan.kind == SampleKind::UINT8) {
        const auto s = to_samples<uint8_t>(values.data(), values.size(), full);
        ok = out->write_image(OIIO::TypeDesc::UINT8, s.data());
    } else if (plan.kind == SampleKind::UINT16) {
        const auto s = to_samples<uint16_t>(values.data(), values.size(), full);
        ok = out->write_image(OIIO::TypeDesc::UINT16, s.data());
    } else {
        ok = out->write_image(OIIO::TypeDesc::FLOAT, values.data());
    }
    ok = out->close() && ok;
    if (!ok) {
        throw CliError{"output '" + path + "': cannot write (" + oiio_error(out->geterror()) + ")"};
    }
    if (in_memory && std::fwrite(encoded.data(), 1, encoded.size(), file) != encoded.size()) {
        throw CliError{"output '" + path + "': cannot write (" + std::strerror(errno) + ")"};
    }
}

// The failure's message, or an empty text; `subject` ("input 'a.exr'")
// opens the messages that do not name the file themselves.
template <typename Work>
std::string failure_of(const std::string& subject, Work&& work) {
    try {
        work();
    } catch (const CliError& e) {
        return e.message;
    } catch (const std::bad_alloc&) {
        return subject + ": out of memory";
    } catch (const std::length_error&) {
        return subject + ": too large for its reader";
    } catch (const std::exception& e) {
        return subject + ": " + e.what();
    }
    return {};
}

const OiioImageIo kOiioImageIo = {
    [](const std::string& path, const std::string& what, uint64_t max_bytes, PixelImage& image) {
        return failure_of(what + " '" + path + "'", [&] { image = read_oiio(path, what, max_bytes); });
    },
    [](const std::string& path, int depth, OutputPlan& plan) {
        return failure_of("output '" + path + "'", [&] { plan = plan_oiio(path, depth); });
    },
    [](std::FILE* file, const std::string& path, const PixelImage& image, const OutputPlan& plan) {
        return failure_of("output '" + path + "'", [&] { write_oiio(file, path, image, plan); });
    },
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const OiioImageIo* qel_oiio_image_io() {
    // The reader the file's extension names, and no other: a file that is
    // not what its name says is refused at once, not tried by every reader.
    OIIO::attribute("try_all_readers", 0);
    // As many threads as the effect's (OpenMP's count: the processors this
    // process may run on, or OMP_NUM_THREADS) for OpenImageIO's own work
    // and OpenEXR's, which inflate and deflate chunks, strips and tiles in
    // parallel. Their defaults count the machine's processors, some of
    // which an affinity mask or a farm's OMP_NUM_THREADS may withhold.
    const int threads = omp_get_max_threads();
    OIIO::attribute("threads", threads);
    OIIO::attribute("exr_threads", threads);
    return &kOiioImageIo;
}
