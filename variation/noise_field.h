// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// A seeded grid of random values in [0, 1], one per square cell of
// `cell_size` pixels, sampled as block or smooth noise.
#pragma once

#include <cstdint>

#include "hostapi/host_memory.h"

struct NoiseField {
    PF_InData* in_data = nullptr;
    float* values = nullptr;  // rows × cols, row-major
    int32_t cols = 0;
    int32_t rows = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t table_size = 0;
    float* table = nullptr;  // table_size + 1 entries in [-1, 1)
    HostBuffer<float> values_handle;
    HostBuffer<float> table_handle;
    float cell_size = 0.0f;
    float inv_cell_size = 0.0f;  // 1 / cell_size in float, as every lookup uses it
};

// Fills the field for an input of width × height pixels and returns 0.
// Returns PF_Err_OUT_OF_MEMORY, with nothing left allocated, when the host
// refuses memory, and also without asking the host when no grid can be held
// for the arguments: a cell size that is NaN or not above 0, a negative size,
// a non-finite offset, or more than 2^31 - 1 cells. A host-service exception
// propagates after the field has given back what it held.
PF_Err build(NoiseField& field, PF_InData* in_data, int32_t width, int32_t height,
             float cell_size, float offset, int32_t seed);

// Noise at pixel (x, y) of the input; read-only, safe from any thread.
float sample(const NoiseField& field, int32_t x, int32_t y, bool smooth);

// Gives both arrays back to the host: values first, then the table.
void release(NoiseField& field);
