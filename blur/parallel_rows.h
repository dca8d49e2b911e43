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

// Rows split into thread_count chunks of ⌊rows / thread_count⌋ + 1 rows
// (the last chunks may be short or empty), the chunks shared by a static
// schedule, each chunk's rows in increasing order.
template <typename RowWork>
void for_rows_in_chunks(int rows, int thread_count, RowWork&& work) {
    const int64_t chunk = rows / thread_count + 1;
#pragma omp parallel for schedule(static) num_threads(thread_count)
    for (int t = 0; t < thread_count; ++t) {
        const int64_t begin = t * chunk;
        const int64_t end = std::min<int64_t>(begin + chunk, rows);
        for (int64_t row = begin; row < end; ++row) {
            work(static_cast<int>(row));
        }
    }
}
