// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// File samples to host pixel values and back. The effect's host holds 8-bit
// channels 0..255, 16-bit channels 0..32768 and float channels 0..1:
//   8-bit file  -> 8-bit host: as is;      16-bit file -> 16-bit host: round(v × 32768 / 65535)
//   16-bit host -> 16-bit file: round(h × 65535 / 32768)
//   float host: integer file values ÷ 255 or ÷ 65535, float file values as stored.
// Other pairs scale the same way (full scale to full scale, rounded to the
// nearest, clamped to the target's range; float values clamped to 0..1 before
// they become integers).
#pragma once

#include "cli/pixel_image.h"
#include "hostcore/host.h"

// One channel value from file units into a host channel of `depth` (8 or 16).
int host_integer_from_file(float v, SampleKind kind, int depth);
// One channel value from file units into a float host channel.
float host_float_from_file(float v, SampleKind kind);
// One host channel of `depth` (8, 16 or 32 with value `h`) into file units of `kind`.
float file_from_host(double h, int depth, SampleKind kind);

// A host world of `depth` holding the image.
hostcore::World world_from_image(const PixelImage& image, int depth);
// The world's pixels in the file units of `kind`.
PixelImage image_from_world(const hostcore::World& world, SampleKind kind);
