// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// An adapter's pixels into the host's worlds and back. Every adapter (files,
// video filters, plug-in interfaces, arrays) converts through here, so that
// the same samples give the same host values everywhere; sample values map
// as embed/samples.h says. Rows are converted on every core.
#pragma once

#include <cstddef>

#include "embed/samples.h"
#include "hostcore/world.h"

// Pixels as an adapter holds them: rows of RGBA or RGB samples of one kind.
struct PixelView {
    void* data = nullptr;     // the first sample of the top row
    std::ptrdiff_t row_bytes = 0;  // from a row to the one below it; negative for rows stored bottom up
    int width = 0;
    int height = 0;
    SampleKind kind = SampleKind::UINT8;
    int channels = 4;  // 4: red, green, blue, alpha; 3: red, green, blue, opaque
    // Colour associated with (multiplied by) alpha. The host's worlds hold
    // straight colour: it is divided by alpha on the way in (where alpha is
    // above 0) and multiplied on the way out.
    bool premultiplied = false;
    // Integer samples (UINT8, UINT16 units) held as floats, which may carry
    // fractions, as images read from files are.
    bool stored_as_float = false;
};

// Every pixel of `world` (its depth and size as made, the view's size) from the view.
void world_from_pixels(const PixelView& pixels, hostcore::World& world);

// Every pixel of the view from `world` (of the view's size); an RGB view
// takes no alpha.
void pixels_from_world(const hostcore::World& world, const PixelView& pixels);

// The same for a band of rows: rows `first_row` to `first_row + pixels.height - 1`
// of `world` (as wide as the view) from the view, and the view from those
// rows. An adapter that holds its frame in pieces (tiles, bands of a tiled
// buffer) converts it piece by piece without a copy of the whole frame; each
// row converts exactly as in the whole-frame functions.
void world_rows_from_pixels(const PixelView& pixels, hostcore::World& world, int first_row);
void pixels_from_world_rows(const hostcore::World& world, int first_row, const PixelView& pixels);

// The world `world` as one of `depth` and the given size: kept as it is
// when it already is one, else made anew. Its pixels are left as they are.
void fit_world(hostcore::World& world, int depth, int width, int height);
