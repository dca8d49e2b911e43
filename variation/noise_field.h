// A seeded grid of random values in [0, 1], one per square cell of
// `cell_size` pixels, sampled as block or smooth noise.
#pragma once

#include <cstdint>

#include "host/host_memory.h"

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
};

// Fills the field for an input of width × height pixels. Returns
// PF_Err_OUT_OF_MEMORY, with nothing left allocated, when the host refuses
// memory.
PF_Err build(NoiseField& field, PF_InData* in_data, int32_t width, int32_t height,
             float cell_size, float offset, int32_t seed);

// Noise at pixel (x, y) of the input; read-only, safe from any thread.
float sample(const NoiseField& field, int32_t x, int32_t y, bool smooth);

// Gives both arrays back to the host: values first, then the table.
void release(NoiseField& field);
