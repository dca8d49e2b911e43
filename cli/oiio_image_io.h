// Image files of every format OpenImageIO reads and writes. This part lives
// in a module of its own (libqel_oiio_io.so, beside qel-render) that
// image_io loads only for files that are not PNG: OpenImageIO and the
// libraries it links take longer to load than a whole render of a small
// frame. The functions behave as read_image, plan_output and write_image of
// image_io.h.
#pragma once

#include <string>

#include "cli/image_io.h"

PixelImage oiio_read_image(const std::string& path, const std::string& what);
OutputPlan oiio_plan_output(const std::string& path, int depth);
void oiio_write_image(const std::string& path, const PixelImage& image, const OutputPlan& plan);

// The module's table: each operation returns the CliError message it met,
// or an empty text. Found by the name below.
struct OiioImageIo {
    std::string (*read)(const std::string& path, const std::string& what, PixelImage& image);
    std::string (*plan)(const std::string& path, int depth, OutputPlan& plan);
    std::string (*write)(const std::string& path, const PixelImage& image, const OutputPlan& plan);
};

inline constexpr const char* OIIO_MODULE_FILE = "libqel_oiio_io.so";
inline constexpr const char* OIIO_MODULE_ENTRY = "qel_oiio_image_io";
