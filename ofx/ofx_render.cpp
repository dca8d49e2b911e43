// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "ofx/ofx_render.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <vector>

#include "embed/pixels.h"
#include "embed/samples.h"
#include "embed/render_under_way.h"

namespace {

// Renders one OpenFX frame by carrying pixels between host images, addressed bottom row first with
// a stride of either sign, and worlds, whose rows run from the top down. render_ofx_frame checks
// size, scale and memory need, leases a session and starts it if needed, fills the worlds through
// read_frame, renders, and copies the window out through write_window. Both copy helpers pass
// through a gapless Staging image when the rectangles do not line up. The output is touched only
// in the last step, so a failure before it leaves the image as it was.
constexpr uint64_t kMiB = uint64_t{1} << 20;

// Sessions start one at a time: global setup writes the effect's one
// process-wide datum.
std::mutex g_start_lock;

size_t pixel_bytes(const OfxPixels& p) { return sample_bytes(p.kind) * static_cast<size_t>(p.channels); }

// The address of pixel (x, y) of an image; (x, y) within its bounds.
uint8_t* pixel_at(const OfxPixels& p, int x, int y) {
    // `data` belongs to the corner (x1, y1), so both coordinates are taken relative to it. The
    // offsets are widened before multiplying, which keeps large images from overflowing int and
    // lets a negative stride work.
    return static_cast<uint8_t*>(p.data) + static_cast<std::ptrdiff_t>(y - p.bounds.y1) * p.row_bytes +
           static_cast<std::ptrdiff_t>(x - p.bounds.x1) * static_cast<std::ptrdiff_t>(pixel_bytes(p));
}

// The rectangle `r` (within the image's bounds) as a view from its top row down.
PixelView view_of(const OfxPixels& p, const OfxPixelRect& r) {
    PixelView v;
    // y2 is exclusive, so the top row is y2 - 1. For rows 0..3 the view starts at row 3 and the
    // negated stride steps down to row 0. `r` must not be empty.
    v.data = pixel_at(p, r.x1, r.y2 - 1);
    v.row_bytes = -p.row_bytes;
    v.width = r.width();
    v.height = r.height();
    v.kind = p.kind;
    v.channels = p.channels;
    v.premultiplied = p.premultiplied;
    return v;
}

// Rows of the image's format without gaps, cleared (transparent black).
struct Staging {
    // Owns the memory that pixels.data points into, so the image is valid only as long as this
    // object lives.
    std::vector<uint8_t> bytes;
    OfxPixels pixels;
    Staging(const OfxPixels& like, const OfxPixelRect& r) {
        pixels = like;
        pixels.bounds = r;
        pixels.row_bytes = static_cast<std::ptrdiff_t>(pixel_bytes(like)) * r.width();
        bytes.assign(static_cast<size_t>(pixels.row_bytes) * static_cast<size_t>(r.height()), 0);
        pixels.data = bytes.data();
    }
};

// The frame of `image` into `world` (already of the frame's size). Pixels of
// the frame outside the image's bounds are transparent black.
void read_frame(const OfxPixels& image, const OfxPixelRect& frame, hostcore::World& world) {
    const OfxPixelRect have = intersection(image.bounds, frame);
    // A source that covers the whole frame is converted straight from the host's memory, without a
    // staging copy.
    if (have.x1 == frame.x1 && have.y1 == frame.y1 && have.x2 == frame.x2 && have.y2 == frame.y2) {
        world_from_pixels(view_of(image, frame), world);
        return;
    }
    Staging staged(image, frame);
    const size_t row = pixel_bytes(image) * static_cast<size_t>(have.width());
    // Only the overlap is copied, because the staging rows start out cleared. An empty overlap
    // skips the loop and leaves a fully transparent frame.
    for (int y = have.y1; y < have.y2; ++y) {
        std::memcpy(pixel_at(staged.pixels, have.x1, y), pixel_at(image, have.x1, y), row);
    }
    world_from_pixels(view_of(staged.pixels, frame), world);
}

// The part of `window` within the frame from `world` into `image`; the rest
// of the window within the image's bounds transparent black.
void write_window(const hostcore::World& world, const OfxPixelRect& frame, const OfxPixelRect& window,
                  const OfxPixels& image) {
    const OfxPixelRect target = intersection(window, image.bounds);
    if (target.empty()) {
        return;
    }
    const size_t bytes = pixel_bytes(image);
    // Clears the whole target first, since the part of it outside the frame gets no pixels below.
    for (int y = target.y1; y < target.y2; ++y) {
        std::memset(pixel_at(image, target.x1, y), 0, bytes * static_cast<size_t>(target.width()));
    }
    const OfxPixelRect part = intersection(target, frame);
    if (part.empty()) {
        return;
    }
    // World rows count down from the frame's top.
    const int first_row = frame.y2 - part.y2;
    // The conversion is given a first row but no first column, so it can write straight into the
    // image only when the part spans the frame's full width.
    if (part.x1 == frame.x1 && part.x2 == frame.x2) {
        pixels_from_world_rows(world, first_row, view_of(image, part));
        return;
    }
    const OfxPixelRect band{frame.x1, part.y1, frame.x2, part.y2};
    Staging staged(image, band);
    pixels_from_world_rows(world, first_row, view_of(staged.pixels, band));
    const size_t row = bytes * static_cast<size_t>(part.width());
    for (int y = part.y1; y < part.y2; ++y) {
        std::memcpy(pixel_at(image, part.x1, y), pixel_at(staged.pixels, part.x1, y), row);
    }
}

uint64_t world_bytes(const OfxPixelRect& frame, int depth) {
    // Four channels of depth / 8 bytes each: depth 8 gives 4 bytes a pixel, depth 32 gives 16.
    return static_cast<uint64_t>(frame.width()) * static_cast<uint64_t>(frame.height()) *
           static_cast<uint64_t>(depth / 2);
}

}  // namespace

OfxPixelRect intersection(const OfxPixelRect& a, const OfxPixelRect& b) {
    OfxPixelRect r{std::max(a.x1, b.x1), std::max(a.y1, b.y1), std::min(a.x2, b.x2), std::min(a.y2, b.y2)};
    // Rectangles that do not meet would give negative sizes here, so they are reduced to the zero
    // rectangle.
    if (r.empty()) {
        return OfxPixelRect{};
    }
    return r;
}

std::string render_ofx_frame(SessionPool& pool, OfxRenderJob& job, uint64_t cap) {
    const OfxPixelRect& frame = job.frame;
    const std::string size = std::to_string(frame.width()) + " x " + std::to_string(frame.height());
    if (frame.empty()) {
        return "the source has no pixels to blur";
    }
    // A world's row is addressed in 32 bits.
    const int widest = (std::numeric_limits<int32_t>::max() - 64) / 16;
    // The limit works out at 134217723. Checking it first also keeps the byte count below within
    // 64 bits.
    if (frame.width() > widest || frame.height() > widest) {
        return "a " + size + " frame is too large for the effect (at most " + std::to_string(widest) +
               " pixels on a side)";
    }
    if (job.shape.width() != frame.width() || job.shape.height() != frame.height()) {
        return "the " + size + " frame does not match its render scale";
    }
    const int depth = depth_for(job.output.kind);
    const bool noise = job.noise_layer != nullptr &&
                       static_cast<int>(job.values.by_index[PARAM_NOISE_TYPE].x) == NOISE_LAYER;
    const uint64_t worlds = world_bytes(frame, depth) * (noise ? 3 : 2);
    // Equality is refused too, so that something is left for the effect's own handles once the
    // worlds are taken off the cap.
    if (worlds >= cap) {
        return "a " + size + " frame needs " + std::to_string((worlds + kMiB - 1) / kMiB) +
               " MB for its pixels, beyond the memory cap of " + std::to_string(cap / kMiB) + " MB";
    }

    const RenderUnderWay under_way;
    try {
        SessionPool::Lease session = pool.take();
        EffectSession& s = *session;
        if (!s.started()) {
            // Held for the start only; the render below runs without this lock.
            const std::lock_guard<std::mutex> hold(g_start_lock);
            if (const PF_Err err = s.start(job.shape); err != PF_Err_NONE) {
                return s.failure_text(err);
            }
        }
        s.host.max_total_handle_bytes = cap - worlds;
        const WorldsForOneFrame worlds_for_this_frame(s);
        fit_world(s.input_world, depth, frame.width(), frame.height());
        fit_world(s.output_world, depth, frame.width(), frame.height());
        read_frame(job.source, frame, s.input_world);
        hostcore::World noise_world;
        if (noise) {
            noise_world = hostcore::make_world(depth, frame.width(), frame.height());
            read_frame(*job.noise_layer, frame, noise_world);
            // Points at a local world, declared outside this block so that it outlives the render
            // call; the pointer is cleared again straight after that call.
            job.values.noise_layer = &noise_world;
        }
        // The frame's time in the host core's units, as qel-render counts it.
        const auto time = static_cast<A_long>(job.frame_number) * s.host.in_data.time_step;
        const PF_Err err = s.render(job.shape, time, job.values, s.input_world, s.output_world);
        job.values.noise_layer = nullptr;
        if (err != PF_Err_NONE) {
            std::string text = s.failure_text(err);
            // A refused allocation is the likely cause of the error, so its size is added, rounded
            // up to whole MB.
            if (const uint64_t refused = s.host.largest_refused_request(); refused > 0) {
                text += ": it asked for a further " + std::to_string((refused + kMiB - 1) / kMiB) +
                        " MB, beyond the memory cap of " + std::to_string(cap / kMiB) + " MB for a frame";
            }
            return text;
        }
        write_window(s.output_world, frame, job.window, job.output);
    } catch (const std::bad_alloc&) {
        return "out of memory for a " + size + " frame";
    }
    return {};
}
