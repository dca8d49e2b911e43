// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// Image files of every format OpenImageIO reads and writes but PNG. This
// part lives in a module of its own (libqel_oiio_io.so, beside qel-render)
// that image_io loads only for such files: OpenImageIO and the libraries it
// links take longer to load than a whole render of a small frame.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "cli/image_io.h"

// The module's table. Each operation returns the message of the failure it
// met, or an empty text. Found by the name below.
struct OiioImageIo {
    // read_image for a file that is not PNG: the reader its extension names.
    std::string (*read)(const std::string& path, const std::string& what, uint64_t max_bytes, PixelImage& image);
    // plan_output for a format OpenImageIO writes.
    std::string (*plan)(const std::string& path, int depth, OutputPlan& plan);
    // Writes the image into `file` (open for writing at its start) in the
    // format of `path`'s extension.
    std::string (*write)(std::FILE* file, const std::string& path, const PixelImage& image, const OutputPlan& plan);
};

inline constexpr const char* OIIO_MODULE_FILE = "libqel_oiio_io.so";
inline constexpr const char* OIIO_MODULE_ENTRY = "qel_oiio_image_io";
