// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "variation/noise_field.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "variation/mersenne_twister.h"

namespace {

constexpr int32_t kTableSize = 100;

// Rows and columns of the grid: the image size in cells plus 3 spare, in float
// and truncated. Also checks what the integer conversions and every lookup of
// `sample` rely on, which all cell sizes of a valid project satisfy: finite
// counts below 2^31, at most 2^31 - 1 cells, and a cell to the right of and
// below the cell of the last pixel.
bool grid_shape(int32_t width, int32_t height, float inv_cell, int32_t& rows, int32_t& cols) {
    const float rows_f = static_cast<float>(height) * inv_cell + 3.0f;
    const float cols_f = static_cast<float>(width) * inv_cell + 3.0f;
    constexpr float kLimit = 2147483648.0f;
    if (!(rows_f < kLimit) || !(cols_f < kLimit)) {
        return false;
    }
    rows = static_cast<int32_t>(rows_f);
    cols = static_cast<int32_t>(cols_f);
    if (static_cast<int64_t>(rows) * cols > std::numeric_limits<int32_t>::max()) {
        return false;
    }
    // x × r is monotone in x, so the last pixel has the largest cell index.
    if (width > 0 &&
        static_cast<int64_t>(static_cast<float>(width - 1) * inv_cell) + 1 >= cols) {
        return false;
    }
    if (height > 0 &&
        static_cast<int64_t>(static_cast<float>(height - 1) * inv_cell) + 1 >= rows) {
        return false;
    }
    return true;
}

// Brings a table position into [0, 100) by whole periods, stepping as the
// pattern is defined (adding before subtracting, each step rounded in float).
// Positions far beyond any Offset a project can hold are first reduced
// exactly, so the steps stay few.
float wrap_position(float position) {
    if (!(std::fabs(position) < 1.0e7f)) {
        position = std::fmod(position, static_cast<float>(kTableSize));
    }
    while (position < 0.0f) {
        position += static_cast<float>(kTableSize);
    }
    while (position >= static_cast<float>(kTableSize)) {
        position -= static_cast<float>(kTableSize);
    }
    return position;
}

void fill(NoiseField& field, float offset, int32_t seed_value) {
    // A generator of this build's own: renders on other threads build their
    // fields at the same time. Every build seeds before its first draw, so
    // nothing depends on where a generator was left.
    MersenneTwister mt;
    seed(mt, static_cast<uint32_t>(seed_value));

    float* table = field.table;
    for (int32_t i = 0; i <= field.table_size; ++i) {
        table[i] = static_cast<float>(next_unit(mt) * 2.0 - 1.0);
    }

    const double period = static_cast<double>(field.table_size);
    float* out = field.values;
    const int64_t cells = static_cast<int64_t>(field.rows) * field.cols;
    for (int64_t c = 0; c < cells; ++c) {
        const float base = static_cast<float>(next_unit(mt));
        const float position = wrap_position(
            static_cast<float>(next_unit(mt) * period + static_cast<double>(offset)));
        const int32_t k = static_cast<int32_t>(position);
        const float t = position - static_cast<float>(k);
        const float w = t * t * (3.0f - 2.0f * t);
        const float value = base + ((1.0f - w) * table[k] * 0.5f + w * table[k + 1] * 0.5f);
        // Clamped to [0, 1], a NaN to 0; as selects, since a cell is out of
        // range often and at random.
        const float floor = value >= 0.0f ? value : 0.0f;
        out[c] = floor > 1.0f ? 1.0f : floor;
    }
}

}  // namespace

PF_Err build(NoiseField& field, PF_InData* in_data, int32_t width, int32_t height,
             float cell_size, float offset, int32_t seed_value) {
    release(field);
    field.in_data = in_data;
    field.cell_size = cell_size;
    field.width = width;
    field.height = height;
    field.table_size = kTableSize;
    field.inv_cell_size = 1.0f / cell_size;
    field.rows = 0;
    field.cols = 0;

    int32_t rows = 0;
    int32_t cols = 0;
    if (!(cell_size > 0.0f) || width < 0 || height < 0 || !std::isfinite(offset) ||
        !grid_shape(width, height, field.inv_cell_size, rows, cols)) {
        return PF_Err_OUT_OF_MEMORY;
    }

    try {
        if (!field.values_handle.allocate(in_data, static_cast<int64_t>(rows) * cols) ||
            !field.table_handle.allocate(in_data, field.table_size + 1)) {
            release(field);
            return PF_Err_OUT_OF_MEMORY;
        }
    } catch (...) {
        release(field);
        throw;
    }
    field.rows = rows;
    field.cols = cols;
    field.values = field.values_handle.data;
    field.table = field.table_handle.data;
    fill(field, offset, seed_value);
    return PF_Err_NONE;
}

float sample(const NoiseField& field, int32_t x, int32_t y, bool smooth) {
    const float r = field.inv_cell_size;
    const float fx = static_cast<float>(x) * r;
    const float fy = static_cast<float>(y) * r;
    const int32_t ix = static_cast<int32_t>(fx);
    const int32_t iy = static_cast<int32_t>(fy);
    const float* row0 = field.values + static_cast<int64_t>(iy) * field.cols;
    if (!smooth) {
        return row0[ix];
    }
    const float* row1 = row0 + field.cols;
    const float tx = fx - static_cast<float>(ix);
    const float ty = fy - static_cast<float>(iy);
    const float sx = tx * tx * (3.0f - 2.0f * tx);
    const float sy = ty * ty * (3.0f - 2.0f * ty);
    const float p00 = row0[ix];
    const float p01 = row0[ix + 1];
    const float p10 = row1[ix];
    const float p11 = row1[ix + 1];
    return (1.0f - sy) * sx * p01 + (1.0f - sx) * (1.0f - sy) * p00 + (1.0f - sx) * sy * p10 +
           sy * sx * p11;
}

void release(NoiseField& field) {
    field.values = nullptr;
    field.table = nullptr;
    field.values_handle.release();
    field.table_handle.release();
}
