// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// The reduced input of a draft render at 1/N resolution.
#pragma once

#include "cli/pixel_image.h"

// The image averaged over N × N blocks (downsample_rgba in
// embed/downsample.h), so the result is ceil(w / N) × ceil(h / N).
PixelImage downsample_image(const PixelImage& image, int n);

// The windows of the reduced image: positions divided by N (rounded down),
// the display window's size like the image's (rounded up).
ImageWindows downsample_windows(const ImageWindows& windows, int n);
