// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// How the blur passes share rows among their threads. Every pass is one
// parallel region of the blur's thread count; each row is processed by
// exactly one thread, so the result does not depend on the thread count.
#pragma once

#include <omp.h>

#include <algorithm>
#include <cstdint>

// The team size of every blur pass: the runtime's maximum, at most 32.
inline int blur_thread_count() {
    return std::clamp(omp_get_max_threads(), 1, 32);
}

// Rows shared by a static schedule: contiguous blocks, one per thread.
template <typename RowWork>
void for_rows_static(int rows, int thread_count, RowWork&& work) {
#pragma omp parallel for schedule(static) num_threads(thread_count)
    for (int row = 0; row < rows; ++row) {
        work(row);
    }
}

// Rows handed out one at a time to whichever thread is free. The edge fade
// and the smear cost very different amounts per row (a ring inside an opaque
// image against one that mostly lies outside it), so fixed blocks of rows
// would leave a thread idle; every row is still processed by one thread
// alone, so the result is the same as with any other division.
template <typename RowWork>
void for_rows_dynamic(int rows, int thread_count, RowWork&& work) {
#pragma omp parallel for schedule(dynamic, 1) num_threads(thread_count)
    for (int row = 0; row < rows; ++row) {
        work(row);
    }
}
