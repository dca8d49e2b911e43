// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "python/array_render.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>

#include <omp.h>
#include <pthread.h>

#include "embed/downsample.h"
#include "embed/pixels.h"
#include "embed/samples.h"
#include "embed/render_under_way.h"
#include "host/entry_point.h"

namespace {

// Bytes per pixel of the effect's planes for one frame (colour and
// accumulation in float RGBA, three float or byte maps), as qel-render
// counts them.
constexpr uint64_t kEffectPlaneBytes = 44;

// Sessions start one at a time: global setup writes the effect's one
// process-wide datum.
std::mutex g_start_lock;

// GCC's OpenMP runtime keeps a team of worker threads for each thread that
// opened a parallel region, and a forked child has none of them: its first
// parallel region on the forking thread would wait for them forever. A
// process forked from a thread that rendered (multiprocessing's workers,
// a data loader's) renders on one thread there instead.
thread_local bool t_rendered = false;

void one_thread_after_fork() {
    if (t_rendered) {
        omp_set_num_threads(1);
    }
}

void note_rendering_thread() {
    static std::once_flag registered;
    std::call_once(registered, [] { pthread_atfork(nullptr, nullptr, one_thread_after_fork); });
    t_rendered = true;
}

uint64_t megabytes(uint64_t bytes) { return (bytes + (uint64_t{1} << 20) - 1) >> 20; }

const uint8_t* sample_at(const ArrayImage& a, int64_t y, int64_t x, int64_t c) {
    return a.data + y * a.strides[0] + x * a.strides[1] + c * a.strides[2];
}

// Whether the pixels of a row lie side by side as RGB(A) samples of
// aligned values, so that the array can be read as it is; rows may lie
// anywhere (any row stride that keeps samples aligned).
bool rows_packed(const ArrayImage& a) {
    const auto size = static_cast<int64_t>(sample_bytes(a.kind));
    return a.strides[2] == size && (a.strides[1] == a.channels * size || a.width == 1) &&
           a.strides[0] % size == 0 && reinterpret_cast<uintptr_t>(a.data) % static_cast<uintptr_t>(size) == 0;
}

bool parallel_rows(const ArrayImage& a) { return a.width * a.height >= (int64_t{1} << 16); }

template <typename T>
float read_sample(const uint8_t* at) {
    T v;
    std::memcpy(&v, at, sizeof v);
    return static_cast<float>(v);
}

// The samples, rows without gaps, as they are.
std::vector<uint8_t> packed_copy(const ArrayImage& a) {
    const size_t size = sample_bytes(a.kind);
    const size_t row = static_cast<size_t>(a.width * a.channels) * size;
    std::vector<uint8_t> out(row * static_cast<size_t>(a.height));
#pragma omp parallel for schedule(static) if (parallel_rows(a))
    for (int64_t y = 0; y < a.height; ++y) {
        uint8_t* d = out.data() + static_cast<size_t>(y) * row;
        for (int64_t x = 0; x < a.width; ++x) {
            for (int64_t c = 0; c < a.channels; ++c, d += size) {
                std::memcpy(d, sample_at(a, y, x, c), size);
            }
        }
    }
    return out;
}

// The samples as straight RGBA floats in their own units (an RGB image
// opaque at full scale), as qel-render holds an image read from a file.
template <typename T>
void float_rgba_impl(const ArrayImage& a, float* out) {
    const auto full = static_cast<float>(full_scale(a.kind));
#pragma omp parallel for schedule(static) if (parallel_rows(a))
    for (int64_t y = 0; y < a.height; ++y) {
        float* d = out + static_cast<size_t>(y * a.width) * 4;
        for (int64_t x = 0; x < a.width; ++x, d += 4) {
            for (int64_t c = 0; c < 3; ++c) {
                d[c] = read_sample<T>(sample_at(a, y, x, c));
            }
            d[3] = a.channels == 4 ? read_sample<T>(sample_at(a, y, x, 3)) : full;
        }
    }
}

std::vector<float> float_rgba(const ArrayImage& a) {
    std::vector<float> out(static_cast<size_t>(a.width * a.height) * 4);
    switch (a.kind) {
        case SampleKind::UINT8: float_rgba_impl<uint8_t>(a, out.data()); break;
        case SampleKind::UINT16: float_rgba_impl<uint16_t>(a, out.data()); break;
        case SampleKind::FLOAT: float_rgba_impl<float>(a, out.data()); break;
    }
    return out;
}

// Bytes of the copies world_of makes of an array before its world.
uint64_t staging_bytes(const ArrayImage& a, int n) {
    const auto pixels = static_cast<uint64_t>(a.width) * static_cast<uint64_t>(a.height);
    if (n > 1) {
        const auto reduced = static_cast<uint64_t>(downsampled_side(static_cast<int>(a.width), n)) *
                             static_cast<uint64_t>(downsampled_side(static_cast<int>(a.height), n));
        return (pixels + reduced) * 16;
    }
    return rows_packed(a) ? 0 : pixels * static_cast<uint64_t>(a.channels) * sample_bytes(a.kind);
}

// A world of `depth` holding the array at 1/n: read as it is where its rows
// are packed, else from a packed copy; at 1/n from its samples as floats
// averaged over n × n blocks, as qel-render reduces a file.
hostcore::World world_of(const ArrayImage& a, int n, int depth) {
    PixelView view;
    view.width = static_cast<int>(a.width);
    view.height = static_cast<int>(a.height);
    view.kind = a.kind;
    view.channels = static_cast<int>(a.channels);
    std::vector<uint8_t> copy;
    std::vector<float> reduced;
    if (n > 1) {
        const std::vector<float> rgba = float_rgba(a);
        view.width = downsampled_side(view.width, n);
        view.height = downsampled_side(view.height, n);
        reduced.resize(static_cast<size_t>(view.width) * static_cast<size_t>(view.height) * 4);
        downsample_rgba(rgba.data(), static_cast<int>(a.width), static_cast<int>(a.height), n, reduced.data());
        view.data = reduced.data();
        view.row_bytes = static_cast<std::ptrdiff_t>(view.width) * 4 * static_cast<std::ptrdiff_t>(sizeof(float));
        view.channels = 4;
        view.stored_as_float = true;
    } else if (rows_packed(a)) {
        view.data = const_cast<uint8_t*>(a.data);
        view.row_bytes = static_cast<std::ptrdiff_t>(a.strides[0]);
    } else {
        copy = packed_copy(a);
        view.data = copy.data();
        view.row_bytes = static_cast<std::ptrdiff_t>(a.width * a.channels) *
                         static_cast<std::ptrdiff_t>(sample_bytes(a.kind));
    }
    hostcore::World world = hostcore::make_world(depth, view.width, view.height);
    world_from_pixels(view, world);
    return world;
}

}  // namespace

std::string shape_text(int64_t ndim, const int64_t* shape) {
    std::string t = "(";
    for (int64_t i = 0; i < ndim; ++i) {
        t += (i ? ", " : "") + std::to_string(shape[i]);
    }
    return t + (ndim == 1 ? ",)" : ")");
}

void check_array_shape(const std::string& what, int64_t ndim, const int64_t* shape) {
    if (ndim != 3 || (shape[2] != 3 && shape[2] != 4)) {
        throw ArrayError(ArrayFault::VALUE, what + ": shape " + shape_text(ndim, shape) +
                                    " is not taken: H x W x 3 (RGB) or H x W x 4 (RGBA)");
    }
    if (shape[0] < 1 || shape[1] < 1) {
        throw ArrayError(ArrayFault::VALUE, what + ": shape " + shape_text(ndim, shape) + " holds no pixels: at least 1 x 1");
    }
    if (shape[0] > kLargestSide || shape[1] > kLargestSide) {
        throw ArrayError(ArrayFault::VALUE, what + ": shape " + shape_text(ndim, shape) + " is too large: at most " +
                                    std::to_string(kLargestSide) + " pixels in height and width");
    }
}

const ParamTable& declared_params() {
    static const ParamTable table = [] {
        EffectSession session(entryPointFunc);
        const std::lock_guard<std::mutex> hold(g_start_lock);
        if (const PF_Err err = session.start(FrameShape{1920, 1080}); err != PF_Err_NONE) {
            throw ArrayError(ArrayFault::RUNTIME, session.failure_text(err));
        }
        return session.params();
    }();
    return table;
}

int ArrayJob::out_width() const { return downsampled_side(static_cast<int>(image.width), downsample); }
int ArrayJob::out_height() const { return downsampled_side(static_cast<int>(image.height), downsample); }

std::string memory_limit_text(uint64_t cap) {
    return "the memory limit of " + std::to_string(cap >> 20) +
           " MB (raise it with qel_radialblur.set_memory_limit(MB))";
}

uint64_t check_job_memory(const ArrayJob& job, uint64_t cap) {
    // Held through the render: the worlds and the result. Before it, the
    // copies an array's world is made from (gone when the render starts);
    // during it, the effect's planes at least.
    const auto pixels = static_cast<uint64_t>(job.out_width()) * static_cast<uint64_t>(job.out_height());
    const auto world_bytes = pixels * static_cast<uint64_t>(job.depth() / 2);
    uint64_t held = 2 * world_bytes + pixels * static_cast<uint64_t>(job.image.channels) * sample_bytes(job.image.kind);
    uint64_t staging = staging_bytes(job.image, job.downsample);
    if (job.noise_layer != nullptr) {
        held += world_bytes;
        staging = std::max(staging, world_bytes + staging_bytes(*job.noise_layer, job.downsample));
    }
    const uint64_t least = held + std::max(staging, pixels * kEffectPlaneBytes);
    if (least > cap) {
        throw ArrayError(ArrayFault::MEMORY, "rendering " + std::to_string(job.out_width()) + " x " +
                                     std::to_string(job.out_height()) + " pixels at " + std::to_string(job.depth()) +
                                     " bits needs at least " + std::to_string(megabytes(least)) + " MB, more than " +
                                     memory_limit_text(cap));
    }
    return held;
}

void render_array(SessionPool& pool, ArrayJob& job, uint64_t cap, uint64_t held, void* out) {
    note_rendering_thread();
    const RenderUnderWay under_way;
    const int depth = job.depth();
    const FrameShape shape{static_cast<int>(job.image.width), static_cast<int>(job.image.height), 1,
                           static_cast<A_u_long>(job.downsample)};
    hostcore::World input = world_of(job.image, job.downsample, depth);
    hostcore::World noise;
    if (job.noise_layer != nullptr) {
        noise = world_of(*job.noise_layer, job.downsample, depth);
        job.values.noise_layer = &noise;
    }
    hostcore::World output = hostcore::make_world(depth, shape.width(), shape.height());

    SessionPool::Lease session = pool.take();
    if (!session->started()) {
        const std::lock_guard<std::mutex> hold(g_start_lock);
        if (const PF_Err err = session->start(shape); err != PF_Err_NONE) {
            throw ArrayError(ArrayFault::RUNTIME, session->failure_text(err));
        }
    }
    session->host.max_total_handle_bytes = cap - held;
    const PF_Err err = session->render(shape, 0, job.values, input, output);
    job.values.noise_layer = nullptr;
    if (err != PF_Err_NONE) {
        if (session->host.largest_refused_request() > 0) {
            throw ArrayError(ArrayFault::MEMORY, "rendering " + std::to_string(shape.width()) + " x " +
                                         std::to_string(shape.height()) + " pixels needs more than " +
                                         memory_limit_text(cap) + ": the effect's request for a further " +
                                         std::to_string(megabytes(session->host.largest_refused_request())) +
                                         " MB was refused");
        }
        throw ArrayError(ArrayFault::RUNTIME, session->failure_text(err));
    }

    PixelView view;
    view.data = out;
    view.width = shape.width();
    view.height = shape.height();
    view.kind = job.image.kind;
    view.channels = static_cast<int>(job.image.channels);
    view.row_bytes = static_cast<std::ptrdiff_t>(view.width) * view.channels *
                     static_cast<std::ptrdiff_t>(sample_bytes(view.kind));
    pixels_from_world(output, view);
}
