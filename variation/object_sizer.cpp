// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "variation/object_sizer.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#include "hostapi/host_memory.h"

// Objects are found on runs (maximal horizontal stretches of opaque pixels in
// one row): runs in consecutive rows that share a column belong to one
// object. Runs are joined in a union-find forest whose roots are always the
// lowest run index of their set, which needs no recursion or stack however
// long the chain of runs in one object is (a serpentine matte makes one
// object of millions of runs). Only the forest is kept for the whole image;
// runs are extracted again, row by row, when the sizes are painted.

namespace {

struct PixelRun {
    int32_t start;  // first column
    int32_t end;    // last column, inclusive
};

// Runs of consecutive rows touch when their column ranges share a column;
// meeting at a corner only is not enough.
bool overlaps(const PixelRun& a, const PixelRun& b) { return a.start <= b.end && b.start <= a.end; }

// Bit i set when pixel base + i of the row is opaque, for the up to 64
// pixels from base on. Eight pixels at a time: the high bit of each byte is
// made "byte non-zero", and a multiply gathers the eight bits.
uint64_t opaque_bits(const uint8_t* row, int32_t base, int32_t width) {
    const int32_t n = std::min(64, width - base);
    const uint8_t* p = row + base;
    uint64_t bits = 0;
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t v;
        std::memcpy(&v, p + i, sizeof v);
        constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
        const uint64_t high = (((v & kLow7) + kLow7) | v) & ~kLow7;
        bits |= (((high >> 7) * 0x0102040810204080ull) >> 56) << i;
    }
    for (; i < n; ++i) {
        bits |= static_cast<uint64_t>(p[i] != 0) << i;
    }
    return bits;
}
static_assert(std::endian::native == std::endian::little, "opaque_bits reads bytes in memory order");

int32_t count_runs(const uint8_t* row, int32_t width) {
    int32_t count = 0;
    uint64_t carry = 0;  // 1 when the pixel before the word is opaque
    for (int32_t base = 0; base < width; base += 64) {
        const uint64_t bits = opaque_bits(row, base, width);
        count += std::popcount(bits & ~((bits << 1) | carry));
        carry = bits >> 63;
    }
    return count;
}

// Writes the runs of one row, left to right, to `out` and returns their
// number. The work follows the 64-pixel words and the run boundaries, not
// the single pixels.
int32_t extract_runs(const uint8_t* row, int32_t width, PixelRun* out) {
    int32_t starts = 0;
    int32_t stops = 0;
    uint64_t carry = 0;
    for (int32_t base = 0; base < width; base += 64) {
        const uint64_t bits = opaque_bits(row, base, width);
        const uint64_t before = (bits << 1) | carry;  // bit i: pixel base + i - 1 is opaque
        uint64_t begin = bits & ~before;
        uint64_t stop = ~bits & before;  // the first transparent pixel after a run
        carry = bits >> 63;
        for (; begin != 0; begin &= begin - 1) {
            out[starts++].start = base + std::countr_zero(begin);
        }
        for (; stop != 0; stop &= stop - 1) {
            out[stops++].end = base + std::countr_zero(stop) - 1;
        }
    }
    if (stops < starts) {  // the last run reaches the row's last column
        out[stops++].end = width - 1;
    }
    return starts;
}

// parent[r] is the run that run r was joined to, always one of lower index,
// or, for the root of an object (its lowest run), minus the object's pixel
// count so far.
int32_t find_root(int32_t* parent, int32_t run) {
    for (;;) {
        const int32_t up = parent[run];
        if (up < 0) {
            return run;
        }
        const int32_t above = parent[up];
        if (above < 0) {
            return up;
        }
        parent[run] = above;  // path halving
        run = above;
    }
}

void unite(int32_t* parent, int32_t a, int32_t b) {
    const int32_t ra = find_root(parent, a);
    const int32_t rb = find_root(parent, b);
    if (ra == rb) {
        return;
    }
    const int32_t low = std::min(ra, rb);
    const int32_t high = std::max(ra, rb);
    parent[low] += parent[high];  // both hold minus their object's size
    parent[high] = low;
}

// Joins every touching pair of runs of two consecutive rows in one sweep
// along both rows (each row's runs are ordered and separated by gaps).
// upper_first and lower_first are the indices of each row's first run.
void link_rows(int32_t* parent, const PixelRun* upper, int32_t upper_count, int32_t upper_first,
               const PixelRun* lower, int32_t lower_count, int32_t lower_first) {
    int32_t j = 0;
    int32_t i = 0;
    while (i < lower_count && j < upper_count) {
        if (overlaps(lower[i], upper[j])) {
            unite(parent, lower_first + i, upper_first + j);
        }
        // The run that ends first touches nothing further along the other row.
        const int32_t lower_end = lower[i].end;
        const int32_t upper_end = upper[j].end;
        i += lower_end <= upper_end ? 1 : 0;
        j += upper_end <= lower_end ? 1 : 0;
    }
}

// Writes one row of the size map. sizes[0] is 0 and sizes[k] the object size
// of the row's k-th run (from 1). Whole words of transparent pixels, or of
// pixels inside one run, are filled at once; mixed words pixel by pixel
// without branches, the run counter stepping at every run start.
void paint_row(const uint8_t* row, int32_t width, const float* sizes, float* out) {
    int32_t k = 0;
    uint64_t carry = 0;
    for (int32_t base = 0; base < width; base += 64) {
        const int32_t n = std::min(64, width - base);
        const uint64_t bits = opaque_bits(row, base, width);
        const uint64_t begin = bits & ~((bits << 1) | carry);
        const uint64_t all = n == 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1;
        carry = bits >> 63;
        float* o = out + base;
        if (bits == 0) {
            std::fill(o, o + n, 0.0f);
        } else if (bits == all && begin == 0) {
            std::fill(o, o + n, sizes[k]);
        } else {
            for (int32_t i = 0; i < n; ++i) {
                const auto opaque = static_cast<int32_t>((bits >> i) & 1u);
                k += static_cast<int32_t>((begin >> i) & 1u);
                o[i] = sizes[k & -opaque];
            }
        }
    }
}

// The working arrays of one measure, each in a host handle of its own.
struct Workspace {
    HostBuffer<int32_t> parent;  // one entry per run, see find_root
    HostBuffer<PixelRun> rows;   // the runs of two rows
    HostBuffer<float> sizes;     // 0, then the object size of each run of one row

    // Explicit, so that a host-service exception reaches the caller; the
    // destructors give back whatever an exception left behind.
    void release() {
        parent.release();
        rows.release();
        sizes.release();
    }
};

PF_Err measure_into(Workspace& work, ObjectSizer& sizer, const uint8_t* mask, float* size_map,
                    int32_t width, int32_t height) {
    const auto row_of = [width](auto* plane, int32_t y) {
        return plane + static_cast<ptrdiff_t>(y) * width;
    };
    // Runs are counted first, so that the union-find array has exactly one
    // entry per run.
    int64_t run_count = 0;
    for (int32_t y = 0; y < height; ++y) {
        run_count += count_runs(row_of(mask, y), width);
    }
    if (run_count == 0) {
        std::fill(size_map, size_map + static_cast<ptrdiff_t>(width) * height, 0.0f);
        return PF_Err_NONE;
    }
    const int64_t row_capacity = (static_cast<int64_t>(width) + 1) / 2;  // most runs a row holds
    if (!work.parent.allocate(sizer.in_data, run_count) ||
        !work.rows.allocate(sizer.in_data, 2 * row_capacity) ||
        !work.sizes.allocate(sizer.in_data, row_capacity + 1)) {
        return PF_Err_OUT_OF_MEMORY;
    }
    int32_t* parent = work.parent.data;
    PixelRun* upper = work.rows.data;
    PixelRun* lower = work.rows.data + row_capacity;

    // Extraction and linking, two rows at a time; runs are numbered row by
    // row, left to right.
    int32_t upper_count = 0;
    int32_t upper_first = 0;
    int32_t next = 0;
    for (int32_t y = 0; y < height; ++y) {
        const int32_t count = extract_runs(row_of(mask, y), width, lower);
        for (int32_t k = 0; k < count; ++k) {
            parent[next + k] = -(lower[k].end - lower[k].start + 1);
        }
        link_rows(parent, upper, upper_count, upper_first, lower, count, next);
        std::swap(upper, lower);
        upper_count = count;
        upper_first = next;
        next += count;
    }

    // Labelling: a run's parent precedes it, so in index order every parent
    // already points at its root (or is one). Each row's run sizes are then
    // painted over its pixels.
    float* sizes = work.sizes.data;
    sizes[0] = 0.0f;
    int32_t largest = 0;
    next = 0;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = row_of(mask, y);
        const int32_t count = count_runs(row, width);
        for (int32_t k = 1; k <= count; ++k, ++next) {
            const int32_t up = parent[next];
            int32_t root = next;
            if (up >= 0) {
                root = parent[up] < 0 ? up : parent[up];
                parent[next] = root;
            }
            const int32_t size = -parent[root];
            largest = std::max(largest, size);
            sizes[k] = static_cast<float>(size);
        }
        paint_row(row, width, sizes, row_of(size_map, y));
    }
    sizer.max_size = largest;
    return PF_Err_NONE;
}

}  // namespace

PF_Err measure(ObjectSizer& sizer, const uint8_t* mask, float* size_map, int32_t width,
               int32_t height) {
    sizer.max_size = 0;
    if (width <= 0 || height <= 0) {
        return PF_Err_NONE;
    }
    Workspace work;
    const PF_Err err = measure_into(work, sizer, mask, size_map, width, height);
    if (err != PF_Err_NONE) {
        sizer.max_size = 0;
    }
    work.release();
    return err;
}
