// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// One OpenFX render of the effect, from images as the host hands them: the
// source's frame (its region of definition at the render scale) into a
// world, the values set, the frame rendered through a session of the pool,
// and the render window of the result into the output image. OpenFX images
// lie bottom row first in pixel coordinates whose y axis points up; rows
// may be any number of bytes apart (of either sign), and bounds need not
// start at 0,0.
//
// Nothing here knows the OpenFX headers: the plug-in reads the host's
// properties into these records.
#pragma once

#include <cstdint>
#include <string>

#include "embed/effect_session.h"
#include "embed/samples.h"
#include "embed/session_pool.h"

// A rectangle of pixel coordinates, x1 <= x < x2 and y1 <= y < y2.
struct OfxPixelRect {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int width() const { return x2 - x1; }
    int height() const { return y2 - y1; }
    bool empty() const { return x2 <= x1 || y2 <= y1; }
};

OfxPixelRect intersection(const OfxPixelRect& a, const OfxPixelRect& b);

// An image as the host hands it.
struct OfxPixels {
    void* data = nullptr;       // the pixel at (bounds.x1, bounds.y1)
    OfxPixelRect bounds;        // the pixels in memory
    std::ptrdiff_t row_bytes = 0;  // from a row to the one above it
    SampleKind kind = SampleKind::UINT8;
    int channels = 4;           // RGBA or RGB
    bool premultiplied = false;
};

struct OfxRenderJob {
    OfxPixels source;
    const OfxPixels* noise_layer = nullptr;  // read over the frame, where the values ask for it
    OfxPixels output;
    OfxPixelRect frame;   // the source's region of definition at the render scale
    OfxPixelRect window;  // the pixels to write
    FrameShape shape;     // the frame's full-resolution size and scale
    double frame_number = 0;  // the frame the values are for (whole)
    EffectValues values;
};

// Renders the job; empty when done, else why not in one line for the host's
// message (the output is then left as it was). `cap` is what the render
// may take, its worlds included.
std::string render_ofx_frame(SessionPool& pool, OfxRenderJob& job, uint64_t cap);
