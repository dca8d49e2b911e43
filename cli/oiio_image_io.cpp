#include "cli/oiio_image_io.h"

#include <unistd.h>

#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "cli/cli_error.h"
#include "cli/image_file_checks.h"

namespace fs = std::filesystem;

namespace {

std::string oiio_error(const std::string& own) {
    std::string e = own.empty() ? OIIO::geterror() : own;
    while (!e.empty() && (e.back() == '\n' || e.back() == ' ')) {
        e.pop_back();
    }
    return e.empty() ? "unknown error" : e;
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

std::string depth_text(int depth) {
    return depth == 32 ? "32-bit float" : std::to_string(depth) + "-bit";
}

}  // namespace

PixelImage oiio_read_image(const std::string& path, const std::string& what) {
    check_input_file(path, what);
    // Keep straight colour as the file stores it instead of associating it.
    OIIO::ImageSpec config;
    config.attribute("oiio:UnassociatedAlpha", 1);
    auto in = OIIO::ImageInput::open(path, &config);
    if (!in) {
        throw CliError{what + " '" + path + "': unsupported or unreadable image (" +
                       oiio_error("") + ")"};
    }
    const OIIO::ImageSpec spec = in->spec();
    const int channels = spec.nchannels;
    if (spec.width <= 0 || spec.height <= 0 || channels <= 0 || spec.depth > 1) {
        throw CliError{what + " '" + path + "': not a 2D image with pixels"};
    }
    if (static_cast<int64_t>(spec.width) * spec.height > (int64_t{1} << 28)) {
        throw CliError{what + " '" + path + "': image too large"};
    }
    PixelImage image;
    image.width = spec.width;
    image.height = spec.height;
    image.kind = kind_of(spec.format);
    const size_t pixels = static_cast<size_t>(spec.width) * spec.height;
    std::vector<float> samples(pixels * channels);
    bool ok = false;
    if (image.kind == SampleKind::UINT8) {
        std::vector<uint8_t> raw(samples.size());
        ok = in->read_image(0, 0, 0, channels, OIIO::TypeDesc::UINT8, raw.data());
        std::copy(raw.begin(), raw.end(), samples.begin());
    } else if (image.kind == SampleKind::UINT16) {
        std::vector<uint16_t> raw(samples.size());
        ok = in->read_image(0, 0, 0, channels, OIIO::TypeDesc::UINT16, raw.data());
        std::copy(raw.begin(), raw.end(), samples.begin());
    } else {
        ok = in->read_image(0, 0, 0, channels, OIIO::TypeDesc::FLOAT, samples.data());
    }
    if (!ok) {
        throw CliError{what + " '" + path + "': cannot read its pixels (" +
                       oiio_error(in->geterror()) + ")"};
    }
    in->close();

    // Colour from the first channels (grey files repeat theirs), alpha from the
    // alpha channel, or opaque.
    int alpha = spec.alpha_channel;
    if (alpha < 0 && (channels == 2 || channels >= 4)) {
        alpha = channels == 2 ? 1 : 3;
    }
    const int colour = alpha == 1 || channels < 3 ? 1 : 3;
    const bool straight = alpha < 0 || spec.get_int_attribute("oiio:UnassociatedAlpha", 0) != 0;
    const float full = static_cast<float>(full_scale(image.kind));
    image.rgba.resize(pixels * 4);
    for (size_t p = 0; p < pixels; ++p) {
        const float* s = &samples[p * channels];
        float* d = &image.rgba[p * 4];
        for (int c = 0; c < 3; ++c) {
            d[c] = s[colour == 3 ? c : 0];
        }
        d[3] = alpha >= 0 ? s[alpha] : full;
        if (!straight && d[3] > 0.0f) {
            for (int c = 0; c < 3; ++c) {
                d[c] = d[c] * full / d[3];
            }
        }
    }
    return image;
}

OutputPlan oiio_plan_output(const std::string& path, int depth) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        throw CliError{"output '" + path + "': is a folder"};
    }
    auto out = OIIO::ImageOutput::create(path);
    if (!out) {
        throw CliError{"output '" + path + "': unsupported image format (" + oiio_error("") +
                       ")"};
    }
    check_output_folder(path);
    OutputPlan plan;
    plan.format = out->format_name();
    plan.alpha = out->supports("alpha");
    plan.associated = plan.format == "openexr";
    const std::vector<SampleKind> held = kinds_held(plan.format);
    for (SampleKind k : preference(depth)) {
        if (std::find(held.begin(), held.end(), k) != held.end()) {
            plan.kind = k;
            break;
        }
    }
    if (depth_for(plan.kind) != depth) {
        plan.note = "note: " + plan.format + " does not hold " + depth_text(depth) +
                    " samples; writing " + kind_text(plan.kind);
    }
    return plan;
}

void oiio_write_image(const std::string& path, const PixelImage& image, const OutputPlan& plan) {
    auto out = OIIO::ImageOutput::create(path);
    if (!out) {
        throw CliError{"output '" + path + "': unsupported image format (" + oiio_error("") +
                       ")"};
    }
    // Associate colour with alpha where the format wants it; a format without
    // alpha gets the image composited over black.
    const int channels = plan.alpha ? 4 : 3;
    const double full = full_scale(plan.kind);
    const bool multiply = plan.associated || !plan.alpha;
    std::vector<float> values(static_cast<size_t>(image.width) * image.height * channels);
    for (size_t p = 0; p < static_cast<size_t>(image.width) * image.height; ++p) {
        const float* s = &image.rgba[p * 4];
        float* d = &values[p * channels];
        for (int c = 0; c < 3; ++c) {
            d[c] = multiply ? static_cast<float>(s[c] * (s[3] / full)) : s[c];
        }
        if (plan.alpha) {
            d[3] = s[3];
        }
    }
    OIIO::ImageSpec spec(image.width, image.height, channels, type_of(plan.kind));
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

    const fs::path target(path);
    const fs::path temp = temporary_beside(path);
    std::error_code ec;
    auto fail = [&](const std::string& why) {
        fs::remove(temp, ec);
        throw CliError{"output '" + path + "': " + why};
    };
    if (!out->open(temp.string(), spec)) {
        fail("cannot write (" + oiio_error(out->geterror()) + ")");
    }
    bool ok = false;
    if (plan.kind == SampleKind::UINT8) {
        const std::vector<uint8_t> s = to_samples<uint8_t>(values, full);
        ok = out->write_image(OIIO::TypeDesc::UINT8, s.data());
    } else if (plan.kind == SampleKind::UINT16) {
        const std::vector<uint16_t> s = to_samples<uint16_t>(values, full);
        ok = out->write_image(OIIO::TypeDesc::UINT16, s.data());
    } else {
        ok = out->write_image(OIIO::TypeDesc::FLOAT, values.data());
    }
    ok = out->close() && ok;
    if (!ok) {
        fail("cannot write (" + oiio_error(out->geterror()) + ")");
    }
    fs::rename(temp, target, ec);
    if (ec) {
        fail("cannot rename the finished file into place (" + ec.message() + ")");
    }
}

namespace {

template <typename Work>
std::string failure_of(Work&& work) {
    try {
        work();
    } catch (const CliError& e) {
        return e.message;
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

const OiioImageIo kOiioImageIo = {
    [](const std::string& path, const std::string& what, PixelImage& image) {
        return failure_of([&] { image = oiio_read_image(path, what); });
    },
    [](const std::string& path, int depth, OutputPlan& plan) {
        return failure_of([&] { plan = oiio_plan_output(path, depth); });
    },
    [](const std::string& path, const PixelImage& image, const OutputPlan& plan) {
        return failure_of([&] { oiio_write_image(path, image, plan); });
    },
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const OiioImageIo* qel_oiio_image_io() {
    return &kOiioImageIo;
}
