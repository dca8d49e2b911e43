// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "python/array_render.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include <omp.h>
#include <pthread.h>

#include "embed/downsample.h"
#include "embed/pixels.h"
#include "host/effect_info.h"
#include "host/entry_point.h"
#include "hostapi/fixed_point.h"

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

[[noreturn]] void fail(ArrayFault fault, const std::string& message) { throw ArrayError(fault, message); }

uint64_t megabytes(uint64_t bytes) { return (bytes + (uint64_t{1} << 20) - 1) >> 20; }

std::string lower(std::string s) {
    for (char& c : s) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return s;
}

size_t sample_bytes(SampleKind kind) {
    switch (kind) {
        case SampleKind::UINT8: return 1;
        case SampleKind::UINT16: return 2;
        case SampleKind::FLOAT: return 4;
    }
    return 4;
}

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

std::string number_text(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.10g", v);
    return buf;
}

// A float as Python writes it: "1.0", "0.5".
std::string python_float(double v) {
    std::string t = number_text(v);
    if (t.find_first_of(".en") == std::string::npos) {
        t += ".0";
    }
    return t;
}

std::string quoted_choices(const DeclaredParam& p, const char* separator) {
    std::string t;
    for (const std::string& c : choice_names(p)) {
        t += (t.empty() ? "" : separator) + ("'" + c + "'");
    }
    return t;
}

// What a keyword takes, for the docstring: "int, 0 to 2000".
std::string accepted_text(const DeclaredParam& p) {
    switch (p.def.param_type) {
        case PF_Param_POPUP: return "str, one of " + quoted_choices(p, ", ");
        case PF_Param_CHECKBOX: return "bool";
        case PF_Param_POINT:
            return "(x, y) in pixels of the full-resolution image, or None for its middle";
        case PF_Param_LAYER:
            return "an array of the image's height and width (any dtype and channels the image takes), "
                   "or None: its luminance is the noise where noise_type='layer'";
        case PF_Param_ANGLE: return "float, degrees, " + limits_text(p.def);
        default: return python_type(p) + ", " + limits_text(p.def);
    }
}

// Lines of at most `width` columns, the first starting with `indent`, the
// others with `hanging`.
std::string wrapped(const std::string& text, size_t width, const std::string& indent, const std::string& hanging) {
    std::string out;
    std::string line = indent;
    bool fresh = true;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = std::min(text.find(' ', at), text.size());
        const std::string word = text.substr(at, end - at);
        at = end + 1;
        if (!fresh && line.size() + 1 + word.size() > width) {
            out += line + "\n";
            line = hanging;
            fresh = true;
        }
        line += (fresh ? "" : " ") + word;
        fresh = false;
    }
    return out + line + "\n";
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
        fail(ArrayFault::VALUE, what + ": shape " + shape_text(ndim, shape) +
                                    " is not taken: H x W x 3 (RGB) or H x W x 4 (RGBA)");
    }
    if (shape[0] < 1 || shape[1] < 1) {
        fail(ArrayFault::VALUE, what + ": shape " + shape_text(ndim, shape) + " holds no pixels: at least 1 x 1");
    }
    if (shape[0] > kLargestSide || shape[1] > kLargestSide) {
        fail(ArrayFault::VALUE, what + ": shape " + shape_text(ndim, shape) + " is too large: at most " +
                                    std::to_string(kLargestSide) + " pixels in height and width");
    }
}

std::vector<const DeclaredParam*> keyword_params(const ParamTable& table) {
    std::vector<const DeclaredParam*> params;
    for (const DeclaredParam& p : table.params) {
        if (!p.name.empty()) {
            params.push_back(&p);
        }
    }
    return params;
}

const ParamTable& declared_params() {
    static const ParamTable table = [] {
        EffectSession session(entryPointFunc);
        const std::lock_guard<std::mutex> hold(g_start_lock);
        if (const PF_Err err = session.start(FrameShape{1920, 1080}); err != PF_Err_NONE) {
            fail(ArrayFault::RUNTIME, session.failure_text(err));
        }
        return session.params();
    }();
    return table;
}

void set_number(EffectValues& values, const DeclaredParam& p, double v, const std::string& shown) {
    if (p.def.param_type == PF_Param_SLIDER && std::isfinite(v) && v != std::floor(v)) {
        fail(ArrayFault::VALUE, p.name + ": " + shown + " is not a whole number");
    }
    if (!within_limits(p.def, v)) {
        fail(ArrayFault::VALUE, p.name + ": " + shown + " is out of range for " +
                                    display_name(declared_params(), p) + " (valid " + limits_text(p.def) + ")");
    }
    values.set(p.index, v);
}

std::vector<std::string> choice_names(const DeclaredParam& p) {
    std::vector<std::string> names;
    for (const std::string& c : popup_choices(p.def)) {
        names.push_back(lower(c));
    }
    return names;
}

void set_choice(EffectValues& values, const DeclaredParam& p, const std::string& name) {
    const std::vector<std::string> names = choice_names(p);
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] == lower(name)) {
            values.set(p.index, static_cast<double>(i + 1));
            return;
        }
    }
    fail(ArrayFault::VALUE, p.name + ": '" + name + "' is not one of " + quoted_choices(p, ", "));
}

void set_checkbox(EffectValues& values, const DeclaredParam& p, bool on) { values.set(p.index, on ? 1 : 0); }

void set_point(EffectValues& values, const DeclaredParam& p, double x, double y, const std::string& shown_x,
               const std::string& shown_y) {
    for (const auto& [v, shown] : {std::pair{x, &shown_x}, std::pair{y, &shown_y}}) {
        if (!within_limits(p.def, v)) {
            fail(ArrayFault::VALUE, p.name + ": " + *shown + " is out of range for " +
                                        display_name(declared_params(), p) + " (valid " + limits_text(p.def) + ")");
        }
    }
    values.set(p.index, x, y);
}

int checked_downsample(double n, const std::string& shown) {
    if (std::isfinite(n) && n != std::floor(n)) {
        fail(ArrayFault::VALUE, "downsample: " + shown + " is not a whole number");
    }
    if (!(n >= 1 && n <= kLargestDownsample)) {
        fail(ArrayFault::VALUE,
             "downsample: " + shown + " is out of range (valid 1 to " + std::to_string(kLargestDownsample) + ")");
    }
    return static_cast<int>(n);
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
        fail(ArrayFault::MEMORY, "rendering " + std::to_string(job.out_width()) + " x " +
                                     std::to_string(job.out_height()) + " pixels at " + std::to_string(job.depth()) +
                                     " bits needs at least " + std::to_string(megabytes(least)) + " MB, more than " +
                                     memory_limit_text(cap));
    }
    return held;
}

void render_array(SessionPool& pool, ArrayJob& job, uint64_t cap, uint64_t held, void* out) {
    note_rendering_thread();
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
            fail(ArrayFault::RUNTIME, session->failure_text(err));
        }
    }
    session->host.max_total_handle_bytes = cap - held;
    const PF_Err err = session->render(shape, 0, job.values, input, output);
    job.values.noise_layer = nullptr;
    if (err != PF_Err_NONE) {
        if (session->host.largest_refused_request() > 0) {
            fail(ArrayFault::MEMORY, "rendering " + std::to_string(shape.width()) + " x " +
                                         std::to_string(shape.height()) + " pixels needs more than " +
                                         memory_limit_text(cap) + ": the effect's request for a further " +
                                         std::to_string(megabytes(session->host.largest_refused_request())) +
                                         " MB was refused");
        }
        fail(ArrayFault::RUNTIME, session->failure_text(err));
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

std::string effect_version_text() {
    return std::to_string((kEffectVersion >> 19) & 0x7) + "." + std::to_string((kEffectVersion >> 15) & 0xf) + "." +
           std::to_string((kEffectVersion >> 11) & 0xf);
}

std::string python_type(const DeclaredParam& p) {
    switch (p.def.param_type) {
        case PF_Param_POPUP: {
            std::string t;
            for (const std::string& c : choice_names(p)) {
                t += (t.empty() ? "" : ", ") + ("\"" + c + "\"");
            }
            return "Literal[" + t + "]";
        }
        case PF_Param_CHECKBOX: return "bool";
        case PF_Param_SLIDER: return "int";
        case PF_Param_POINT: return "tuple[float, float] | None";
        case PF_Param_LAYER: return "numpy.ndarray | None";
        default: return "float";
    }
}

std::string python_default(const DeclaredParam& p) {
    const PF_ParamDefUnion& u = p.def.u;
    switch (p.def.param_type) {
        case PF_Param_POPUP: {
            const std::vector<std::string> names = choice_names(p);
            const auto d = static_cast<size_t>(u.pd.dephault);
            return d >= 1 && d <= names.size() ? "'" + names[d - 1] + "'" : "None";
        }
        case PF_Param_CHECKBOX: return u.bd.dephault ? "True" : "False";
        case PF_Param_SLIDER: return number_text(u.sd.dephault);
        case PF_Param_FIX_SLIDER: return python_float(from_fixed(u.fd.dephault));
        case PF_Param_FLOAT_SLIDER: return python_float(u.fs_d.dephault);
        case PF_Param_ANGLE: return python_float(from_fixed(u.ad.dephault));
        default: return "None";
    }
}

std::string radial_blur_doc(const ParamTable& table) {
    const std::vector<const DeclaredParam*> params = keyword_params(table);
    std::string signature = "radial_blur(image, *";
    for (const DeclaredParam* p : params) {
        signature += ", " + p->name + "=" + python_default(*p);
    }
    signature += ", downsample=1)";
    std::string doc = wrapped(signature, 100, "", "    ");
    doc += "\nRenders Qel RadialBlur on an image and returns the result as a new array.\n\n";
    doc += wrapped("image: a numpy array of H x W x 4 (RGBA, straight alpha) or H x W x 3 (RGB, opaque) samples of "
                   "uint8 (0 to 255), uint16 (0 to 65535) or float32 (0 to 1, any value), at any strides. The "
                   "render is 8-bit, 16-bit or 32-bit float by its dtype; the result has its dtype and "
                   "channels, in height and width ceil(H / downsample) x ceil(W / downsample). The image "
                   "is never changed.",
                   79, "", "");
    doc += "\nKeywords (every one not given keeps the effect's default):\n";
    for (const DeclaredParam* p : params) {
        std::string line = p->name + ": " + accepted_text(*p);
        if (p->def.param_type != PF_Param_POINT && p->def.param_type != PF_Param_LAYER) {
            line += "; default " + python_default(*p);
        }
        const std::string label = display_name(table, *p);
        const bool group_named = p->group.empty() || label.rfind(p->group, 0) == 0;
        doc += wrapped(line + ". " + label + (group_named ? "" : " (" + p->group + ")") + ".", 79, "    ", "        ");
    }
    doc += wrapped("downsample: int, 1 to " + std::to_string(kLargestDownsample) +
                       "; default 1. Renders at 1/N resolution as a host's draft preview does: the image is "
                       "averaged over N x N blocks and the effect is told the scale 1/N.",
                   79, "    ", "        ");
    doc += "\nRaises:\n";
    doc += wrapped("TypeError: an image that is no numpy array or of another dtype, a value of another type, "
                   "an unknown keyword.",
                   79, "    ", "        ");
    doc += wrapped("ValueError: an image of another shape or without pixels, a value out of its range (the "
                   "message names the parameter and its valid range), a noise_layer of another size.",
                   79, "    ", "        ");
    doc += wrapped("MemoryError: the render would pass the memory limit (memory_limit()).", 79, "    ", "        ");
    doc += wrapped("RuntimeError: the effect failed.", 79, "    ", "        ");
    doc += "\n" + wrapped("The GIL is released while the frame renders: renders on several threads run side by side.",
                         79, "", "");
    return doc;
}

std::string module_stub(const ParamTable& table) {
    std::string s =
        "# SPDX-License-Identifier: Apache-2.0\n"
        "# Copyright 2026 The Qel RadialBlur authors\n"
        "# Type stub of qel_radialblur, written from the effect's parameter declarations.\n"
        "from typing import Literal, TypedDict\n\n"
        "import numpy\n\n"
        "__version__: str\n\n"
        "class Param(TypedDict):\n"
        "    name: str\n"
        "    label: str\n"
        "    group: str\n"
        "    type: str\n"
        "    index: int\n"
        "    id: int\n"
        "    min: float | None\n"
        "    max: float | None\n"
        "    default: object\n"
        "    choices: tuple[str, ...] | None\n"
        "    range: str\n\n"
        "def radial_blur(\n"
        "    image: numpy.ndarray,\n"
        "    *,\n";
    for (const DeclaredParam* p : keyword_params(table)) {
        s += "    " + p->name + ": " + python_type(*p) + " = " + python_default(*p) + ",\n";
    }
    s += "    downsample: int = 1,\n"
         ") -> numpy.ndarray:\n"
         "    \"\"\"\n";
    std::string doc = radial_blur_doc(table);
    size_t at = 0;
    while (at < doc.size()) {
        const size_t end = std::min(doc.find('\n', at), doc.size());
        const std::string line = doc.substr(at, end - at);
        s += (line.empty() ? "" : "    " + line) + "\n";
        at = end + 1;
    }
    s += "    \"\"\"\n\n"
         "def params() -> list[Param]: ...\n"
         "def memory_limit() -> int: ...\n"
         "def set_memory_limit(megabytes: int | None) -> None: ...\n";
    return s;
}
