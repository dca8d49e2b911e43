// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "cli/pixel_mapping.h"

#include "embed/pixels.h"

namespace {

// The image's samples as a view: floats in the file's units.
PixelView view_of(const PixelImage& image) {
    PixelView view;
    view.data = const_cast<float*>(image.rgba.data());
    view.row_bytes = static_cast<std::ptrdiff_t>(image.width) * 4 * static_cast<std::ptrdiff_t>(sizeof(float));
    view.width = image.width;
    view.height = image.height;
    view.kind = image.kind;
    view.stored_as_float = image.kind != SampleKind::FLOAT;
    return view;
}

}  // namespace

hostcore::World world_from_image(const PixelImage& image, int depth) {
    hostcore::World w = hostcore::make_world(depth, image.width, image.height);
    world_from_pixels(view_of(image), w);
    return w;
}

PixelImage image_from_world(const hostcore::World& world, SampleKind kind) {
    PixelImage image;
    image.width = world.world.width;
    image.height = world.world.height;
    image.kind = kind;
    image.rgba.resize(static_cast<size_t>(image.width) * image.height * 4);  // every sample written below
    pixels_from_world(world, view_of(image));
    return image;
}
