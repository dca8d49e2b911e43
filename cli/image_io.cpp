#include "cli/image_io.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "cli/cli_error.h"
#include "cli/image_file_checks.h"
#include "cli/oiio_image_io.h"
#include "cli/png_file.h"

namespace fs = std::filesystem;

namespace {

// The OpenImageIO module beside the running program, loaded on first use.
const OiioImageIo& oiio_module() {
    static const OiioImageIo* table = [] {
        std::error_code ec;
        const fs::path program = fs::read_symlink("/proc/self/exe", ec);
        const std::string file = (program.parent_path() / OIIO_MODULE_FILE).string();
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

bool has_png_extension(const std::string& path) {
    std::string ext = fs::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".png";
}

}  // namespace

PixelImage read_image(const std::string& path, const std::string& what) {
    check_input_file(path, what);
    if (is_png_file(path)) {
        return read_png_file(path, what);
    }
    PixelImage image;
    check(oiio_module().read(path, what, image));
    return image;
}

PixelImage read_image_with_oiio(const std::string& path, const std::string& what) {
    PixelImage image;
    check(oiio_module().read(path, what, image));
    return image;
}

OutputPlan plan_output(const std::string& path, int depth) {
    if (!has_png_extension(path)) {
        OutputPlan plan;
        check(oiio_module().plan(path, depth, plan));
        return plan;
    }
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        throw CliError{"output '" + path + "': is a folder"};
    }
    check_output_folder(path);
    // PNG holds 8 and 16 bits; a float render is written at 16.
    OutputPlan plan;
    plan.format = "png";
    plan.alpha = true;
    plan.associated = false;
    plan.kind = depth == 8 ? SampleKind::UINT8 : SampleKind::UINT16;
    if (depth == 32) {
        plan.note = "note: png does not hold 32-bit float samples; writing 16-bit integers";
    }
    return plan;
}

void write_image(const std::string& path, const PixelImage& image, const OutputPlan& plan) {
    if (plan.format != "png") {
        check(oiio_module().write(path, image, plan));
        return;
    }
    // Straight colour as stored, into a temporary file renamed into place.
    const fs::path target(path);
    const fs::path temp = temporary_beside(path);
    std::string error;
    if (plan.kind == SampleKind::UINT8) {
        const std::vector<uint8_t> s = to_samples<uint8_t>(image.rgba, 255.0);
        error = write_png_file(temp.string(), image.width, image.height, 4, s.data(), nullptr);
    } else {
        const std::vector<uint16_t> s = to_samples<uint16_t>(image.rgba, 65535.0);
        error = write_png_file(temp.string(), image.width, image.height, 4, nullptr, s.data());
    }
    std::error_code ec;
    if (error.empty()) {
        fs::rename(temp, target, ec);
        if (ec) {
            error = "cannot rename the finished file into place (" + ec.message() + ")";
        }
    }
    if (!error.empty()) {
        fs::remove(temp, ec);
        throw CliError{"output '" + path + "': cannot write (" + error + ")"};
    }
}
