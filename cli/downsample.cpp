// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "cli/downsample.h"

#include <cstddef>

PixelImage downsample_image(const PixelImage& image, int n) {
    if (n <= 1) {
        return image;
    }
    PixelImage out;
    out.kind = image.kind;
    out.width = (image.width + n - 1) / n;
    out.height = (image.height + n - 1) / n;
    out.rgba.assign(static_cast<size_t>(out.width) * out.height * 4, 0.0f);
    for (int oy = 0; oy < out.height; ++oy) {
        for (int ox = 0; ox < out.width; ++ox) {
            double weighted[3]{};
            double plain[3]{};
            double alpha = 0;
            int count = 0;
            for (int y = oy * n; y < image.height && y < (oy + 1) * n; ++y) {
                for (int x = ox * n; x < image.width && x < (ox + 1) * n; ++x) {
                    const float* s = &image.rgba[(static_cast<size_t>(y) * image.width + x) * 4];
                    for (int c = 0; c < 3; ++c) {
                        weighted[c] += static_cast<double>(s[c]) * s[3];
                        plain[c] += s[c];
                    }
                    alpha += s[3];
                    ++count;
                }
            }
            float* d = &out.rgba[(static_cast<size_t>(oy) * out.width + ox) * 4];
            for (int c = 0; c < 3; ++c) {
                d[c] = static_cast<float>(alpha != 0.0 ? weighted[c] / alpha : plain[c] / count);
            }
            d[3] = static_cast<float>(alpha / count);
        }
    }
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
