// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// File images to host worlds and back, sample by sample as every adapter
// converts them (embed/samples.h): full scale to full scale, rounded to the
// nearest, clamped to the target's range.
#pragma once

#include "cli/pixel_image.h"
#include "hostcore/host.h"

// A host world of `depth` holding the image.
hostcore::World world_from_image(const PixelImage& image, int depth);
// The world's pixels in the file units of `kind`.
PixelImage image_from_world(const hostcore::World& world, SampleKind kind);
