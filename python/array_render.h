// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// The effect on arrays of samples, as the Python module hands them over:
// images of H × W × 3 or 4 samples (8-bit, 16-bit or float) at any strides
// and alignment, a frame rendered through a session of the pool exactly as
// qel-render renders a file of the same samples, within a memory cap.
// Nothing here knows Python (nor do python/keywords.h and
// python/module_text.h): the module (python/module.cpp) reads its objects
// into these records and raises ArrayError as the exception of its kind.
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

// The parameters the effect declares (a session started once for them).
const ParamTable& declared_params();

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
// (OpenMP's threads do not survive a fork). When no other render is under
// way, the memory the host kept for reuse is given back.
void render_array(SessionPool& pool, ArrayJob& job, uint64_t cap, uint64_t held, void* out);
