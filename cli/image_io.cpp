// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "cli/image_io.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <system_error>

#include "cli/cli_error.h"
#include "cli/oiio_image_io.h"
#include "cli/output_file.h"
#include "cli/png_file.h"
#include "cli/sample_values.h"

namespace fs = std::filesystem;

namespace {

// The OpenImageIO module, loaded on first use: beside the running program (the
// build tree), else in the private library folder of an installed tree
// (bin/../lib/qel-radialblur/). Only the program's real location counts.
const OiioImageIo& oiio_module() {
    static const OiioImageIo* table = [] {
        std::error_code ec;
        const fs::path folder = fs::read_symlink("/proc/self/exe", ec).parent_path();
        if (ec || !folder.is_absolute()) {
            throw CliError{"cannot load the image file module: the program's own folder is unknown"};
        }
        std::string file = (folder / OIIO_MODULE_FILE).string();
        const fs::path installed = folder.parent_path() / "lib" / "qel-radialblur" / OIIO_MODULE_FILE;
        if (!fs::exists(file, ec)) {
            if (!fs::exists(installed, ec)) {
                throw CliError{"cannot load the image file module: it is neither beside the program ('" + file +
                               "') nor in its library folder ('" + installed.string() + "')"};
            }
            file = installed.string();
        }
        void* module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            const char* why = dlerror();
            throw CliError{"cannot load the image file module '" + file + "' (" + (why ? why : "") + ")"};
        }
        auto entry = reinterpret_cast<const OiioImageIo* (*)()>(dlsym(module, OIIO_MODULE_ENTRY));
        if (entry == nullptr) {
            throw CliError{"the image file module '" + file + "' has no entry " + OIIO_MODULE_ENTRY};
        }
        return entry();
    }();
    return *table;
}

void check(const std::string& error) {
    if (!error.empty()) {
        throw CliError{error};
    }
}

bool has_png_extension(const std::string& path) { return lower_extension(path) == ".png"; }

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The input, opened: a regular file (not a device, a pipe or a folder, whose
// reading may never end or mean nothing), at its start.
File open_input(const std::string& path, const std::string& what) {
    if (path == "-") {
        throw CliError{what + " '-': reading from standard input is not supported; name a file"};
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        throw CliError{what + " '" + path + "': " +
                       (errno == ENOENT ? std::string("no such file") : std::string(std::strerror(errno)))};
    }
    if (S_ISDIR(st.st_mode)) {
        throw CliError{what + " '" + path + "': is a folder, not an image file"};
    }
    if (!S_ISREG(st.st_mode)) {
        throw CliError{what + " '" + path + "': is not a regular file (a device or a pipe); name an image file"};
    }
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        throw CliError{what + " '" + path + "': cannot open (" + std::strerror(errno) + ")"};
    }
    return file;
}

// Runs a read; a failed allocation becomes a message naming the file.
template <typename Read>
PixelImage reading(const std::string& path, const std::string& what, Read&& read) {
    try {
        return read();
    } catch (const std::bad_alloc&) {
        throw CliError{what + " '" + path + "': out of memory while reading it"};
    }
}

}  // namespace

PixelImage read_image(const std::string& path, const std::string& what, uint64_t max_bytes) {
    const File file = open_input(path, what);
    unsigned char first[8] = {};
    const size_t got = std::fread(first, 1, sizeof first, file.get());
    if (has_png_signature(first, got)) {
        std::rewind(file.get());
        return reading(path, what, [&] { return read_png_file(file.get(), path, what, max_bytes); });
    }
    if (has_png_extension(path)) {
        throw CliError{what + " '" + path + "': not a PNG file (it does not start as one)"};
    }
    return read_image_with_oiio(path, what, max_bytes);
}

PixelImage read_image_with_oiio(const std::string& path, const std::string& what, uint64_t max_bytes) {
    return reading(path, what, [&] {
        PixelImage image;
        check(oiio_module().read(path, what, max_bytes, image));
        return image;
    });
}

OutputPlan plan_output(const std::string& path, int depth) {
    check_output(path);
    if (!has_png_extension(path)) {
        OutputPlan plan;
        check(oiio_module().plan(path, depth, plan));
        return plan;
    }
    // PNG holds 8 and 16 bits; a float render is written at 16.
    OutputPlan plan;
    plan.format = "png";
    plan.alpha = true;
    plan.associated = false;
    plan.largest_edge = PNG_LARGEST_EDGE;
    plan.kind = depth == 8 ? SampleKind::UINT8 : SampleKind::UINT16;
    if (depth == 32) {
        plan.note = "note: png does not hold 32-bit float samples; writing 16-bit integers";
    }
    return plan;
}

void check_output_size(const std::string& path, const OutputPlan& plan, int width, int height) {
    if (width > plan.largest_edge || height > plan.largest_edge) {
        throw CliError{"output '" + path + "': " + plan.format + " files hold at most " +
                       std::to_string(plan.largest_edge) + " pixels across and down, not " + std::to_string(width) +
                       " x " + std::to_string(height)};
    }
    if (width < plan.smallest_edge || height < plan.smallest_edge) {
        throw CliError{"output '" + path + "': " + plan.format + " output needs at least " +
                       std::to_string(plan.smallest_edge) + " pixels across and down, not " +
                       std::to_string(width) + " x " + std::to_string(height)};
    }
}

void write_image(const std::string& path, const PixelImage& image, const OutputPlan& plan) {
    check_output_size(path, plan, image.width, image.height);
    TemporaryOutput temporary(check_output(path));
    if (plan.format != "png") {
        std::string error = oiio_module().write(temporary.file(), path, image, plan);
        const std::string reason = std::strerror(errno);  // what the system said, if the file failed
        if (!error.empty() && std::ferror(temporary.file()) && error.find(reason) == std::string::npos) {
            error += " (" + reason + ")";
        }
        check(error);
    } else {
        // Straight colour as stored.
        const size_t count = image.rgba.size();
        std::string error;
        if (plan.kind == SampleKind::UINT8) {
            const auto s = to_samples<uint8_t>(image.rgba.data(), count, 255.0);
            error = write_png_file(temporary.file(), image.width, image.height, 4, s.data(), nullptr);
        } else {
            const auto s = to_samples<uint16_t>(image.rgba.data(), count, 65535.0);
            error = write_png_file(temporary.file(), image.width, image.height, 4, nullptr, s.data());
        }
        if (!error.empty()) {
            throw CliError{"output '" + path + "': cannot write (" + error + ")"};
        }
    }
    temporary.commit();
}

std::string lower_extension(const std::string& path) {
    std::string ext = fs::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}
