// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "cli/downsample.h"

#include <cstddef>

#include "embed/downsample.h"

PixelImage downsample_image(const PixelImage& image, int n) {
    if (n <= 1) {
        return image;
    }
    PixelImage out;
    out.kind = image.kind;
    out.width = downsampled_side(image.width, n);
    out.height = downsampled_side(image.height, n);
    out.rgba.resize(static_cast<size_t>(out.width) * out.height * 4);  // every sample written below
    downsample_rgba(image.rgba.data(), image.width, image.height, n, out.rgba.data());
    return out;
}

ImageWindows downsample_windows(const ImageWindows& windows, int n) {
    if (n <= 1 || windows.whole_frame()) {
        return windows;
    }
    const auto down = [n](int v) { return v >= 0 ? v / n : -((-v + n - 1) / n); };
    const auto up = [n](int v) { return (v + n - 1) / n; };
    return ImageWindows{down(windows.x),          down(windows.y),         down(windows.display_x),
                        down(windows.display_y), up(windows.display_width), up(windows.display_height)};
}
