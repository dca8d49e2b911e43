// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// The reduced input of a draft render at 1/N resolution.
#pragma once

#include "cli/pixel_image.h"

// Each output pixel averages its N × N block (the blocks at the right and
// bottom edges may be smaller), so the result is ceil(w / N) × ceil(h / N).
// Alpha is the plain mean; colour is weighted by alpha, so transparent pixels
// do not darken the edges of opaque ones; a fully transparent block keeps
// the plain mean of its colours.
PixelImage downsample_image(const PixelImage& image, int n);

// The windows of the reduced image: positions divided by N (rounded down),
// the display window's size like the image's (rounded up).
ImageWindows downsample_windows(const ImageWindows& windows, int n);
