// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// The effect on arrays of samples, as the Python module hands them over:
// images of H × W × 3 or 4 samples (8-bit, 16-bit or float) at any strides,
// keyword values checked against the declarations, a frame rendered
// through a session of the pool exactly as qel-render renders a file of
// the same samples, and the texts (docstring, stub, parameter records)
// derived from the declarations. Nothing here knows Python: the module
// (python/module.cpp) reads its objects into these records and raises
// ArrayError as the exception of its kind.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "embed/effect_session.h"
#include "embed/samples.h"
#include "embed/session_pool.h"

// What a refusal is, as Python names it: TypeError, ValueError,
// MemoryError, RuntimeError.
enum class ArrayFault { TYPE, VALUE, MEMORY, RUNTIME };

struct ArrayError : std::runtime_error {
    ArrayError(ArrayFault fault_kind, const std::string& message) : std::runtime_error(message), fault(fault_kind) {}
    ArrayFault fault;
};

// The widest and tallest image taken: as a plug-in host's largest frame.
inline constexpr int64_t kLargestSide = 65536;
// The largest draft reduction, as qel-render's --downsample.
inline constexpr int kLargestDownsample = 1024;

// Samples as an array holds them: element [y][x][c] is at
// data + y × strides[0] + x × strides[1] + c × strides[2] (strides in bytes,
// any sign, possibly 0), not necessarily aligned.
struct ArrayImage {
    const uint8_t* data = nullptr;
    int64_t height = 0;
    int64_t width = 0;
    int64_t channels = 0;  // 3: red, green, blue (opaque); 4: red, green, blue, straight alpha
    int64_t strides[3]{};
    SampleKind kind = SampleKind::UINT8;
};

// Checks the shape of an array of `ndim` dimensions: H × W × 3 or 4, each
// side from 1 to kLargestSide. Throws ArrayError (VALUE) naming `what`.
void check_array_shape(const std::string& what, int64_t ndim, const int64_t* shape);

// "(48, 64, 4)", as Python shows a shape.
std::string shape_text(int64_t ndim, const int64_t* shape);

// The declared parameters the keywords set, in declaration order: those
// with a short name.
std::vector<const DeclaredParam*> keyword_params(const ParamTable& table);

// The parameters the effect declares (a session started once for them).
const ParamTable& declared_params();

// Values in the effect's units, checked as qel-render checks its options:
// out of range, or not whole for a whole-number parameter, throws ArrayError
// (VALUE) naming the keyword and, as qel-render words it, the parameter and
// its valid range. `shown` is the value as the caller wrote it.
void set_number(EffectValues& values, const DeclaredParam& p, double v, const std::string& shown);
// A popup's choice by name, in any case ("zoom", "Rotation").
void set_choice(EffectValues& values, const DeclaredParam& p, const std::string& name);
void set_checkbox(EffectValues& values, const DeclaredParam& p, bool on);
// A point in pixels of the full-resolution image.
void set_point(EffectValues& values, const DeclaredParam& p, double x, double y, const std::string& shown_x,
               const std::string& shown_y);
// The draft reduction N (1 to kLargestDownsample).
int checked_downsample(double n, const std::string& shown);

// A popup's choices as keywords take them: lower case.
std::vector<std::string> choice_names(const DeclaredParam& p);

// One frame to render: the image (and a Noise Layer of its height and
// width, any kind) with the values given, at 1/downsample. The render's
// depth follows the image's samples.
struct ArrayJob {
    ArrayImage image;
    const ArrayImage* noise_layer = nullptr;
    EffectValues values;  // its noise_layer is set by the render
    int downsample = 1;

    int out_width() const;
    int out_height() const;
    int depth() const { return depth_for(image.kind); }
};

// The memory the job holds through the render besides the effect's own
// (its worlds and the result), after checking that with the copies made
// before the render, and with the effect's planes during it, it stays
// within `cap`. Throws ArrayError (MEMORY) with the figures when it would not.
uint64_t check_job_memory(const ArrayJob& job, uint64_t cap);

// "the memory limit of 2048 MB (raise it with qel_radialblur.set_memory_limit(MB))".
std::string memory_limit_text(uint64_t cap);

// Renders the job on a session of `pool` into `out`: out_height() ×
// out_width() × the image's channels samples of its kind, rows without
// gaps. `held` is what check_job_memory returned; the effect may take the
// rest of `cap`. Throws ArrayError (MEMORY when the effect's memory was
// refused, RUNTIME when it failed otherwise) or std::bad_alloc. A process
// forked from a thread that rendered renders on one core on that thread
// (OpenMP's threads do not survive a fork).
void render_array(SessionPool& pool, ArrayJob& job, uint64_t cap, uint64_t held, void* out);

// "1.1.0", from kEffectVersion.
std::string effect_version_text();

// The docstring of radial_blur and the module's stub (a .pyi file), both
// written from the declarations.
std::string radial_blur_doc(const ParamTable& table);
std::string module_stub(const ParamTable& table);

// How a keyword's Python type, default and range read in the docstring and
// the stub.
std::string python_type(const DeclaredParam& p);
std::string python_default(const DeclaredParam& p);
