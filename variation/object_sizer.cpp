#include "variation/object_sizer.h"

#include <algorithm>
#include <cstddef>
#include <limits>

#include "host/host_memory.h"

// Objects are found on runs (maximal horizontal stretches of opaque pixels in
// one row): runs in consecutive rows that share a column belong to one
// object. Runs are joined in a union-find forest whose roots are always the
// lowest run index of their set, which needs no recursion or stack however
// long the chain of runs in one object is (a serpentine matte makes one
// object of millions of runs).

namespace {

struct PixelRun {
    int32_t start;  // first column
    int32_t end;    // last column, inclusive
};

// Runs of consecutive rows touch when their column ranges share a column;
// meeting at a corner only is not enough.
bool overlaps(const PixelRun& a, const PixelRun& b) { return a.start <= b.end && b.start <= a.end; }

int32_t count_runs(const uint8_t* row, int32_t width) {
    int32_t count = row[0] != 0 ? 1 : 0;
    for (int32_t x = 1; x < width; ++x) {
        count += static_cast<int32_t>((row[x] != 0) & (row[x - 1] == 0));
    }
    return count;
}

// Writes the runs of one row, left to right, from `out` on. Branch-free over
// the pixels; it also stores into the slot after the row's last run, which
// the caller provides.
void extract_runs(const uint8_t* row, int32_t width, PixelRun* out) {
    int32_t n = 0;
    int32_t start = 0;
    int32_t previous = 0;
    for (int32_t x = 0; x < width; ++x) {
        const int32_t current = row[x] != 0 ? 1 : 0;
        start = (current & ~previous) != 0 ? x : start;
        out[n] = PixelRun{start, x - 1};
        n += previous & ~current;
        previous = current;
    }
    out[n] = PixelRun{start, width - 1};  // a run may end at the row's last column
}

int32_t find_root(int32_t* parent, int32_t run) {
    while (parent[run] != run) {
        parent[run] = parent[parent[run]];
        run = parent[run];
    }
    return run;
}

// The root with the higher index joins the other, so that every run's parent
// has a lower index than the run itself.
void unite(int32_t* parent, int32_t a, int32_t b) {
    const int32_t ra = find_root(parent, a);
    const int32_t rb = find_root(parent, b);
    if (ra < rb) {
        parent[rb] = ra;
    } else if (rb < ra) {
        parent[ra] = rb;
    }
}

// Joins every touching pair of runs of two consecutive rows in one sweep
// along both rows (each row's runs are ordered and separated by gaps).
void link_rows(const PixelRun* runs, int32_t* parent, int32_t upper_begin, int32_t upper_end,
               int32_t lower_begin, int32_t lower_end) {
    int32_t j = upper_begin;
    int32_t i = lower_begin;
    while (i < lower_end && j < upper_end) {
        const PixelRun lower = runs[i];
        const PixelRun upper = runs[j];
        if (overlaps(lower, upper)) {
            unite(parent, i, j);
        }
        // The run that ends first touches nothing further along the other row.
        i += lower.end <= upper.end ? 1 : 0;
        j += upper.end <= lower.end ? 1 : 0;
    }
}

void paint_row(float* out, int32_t width, const PixelRun* runs, const int32_t* root,
               const int64_t* totals, int32_t begin, int32_t end) {
    int32_t x = 0;
    for (int32_t r = begin; r < end; ++r) {
        const PixelRun run = runs[r];
        std::fill(out + x, out + run.start, 0.0f);
        std::fill(out + run.start, out + run.end + 1, static_cast<float>(totals[root[r]]));
        x = run.end + 1;
    }
    std::fill(out + x, out + width, 0.0f);
}

// The working arrays of one measure, each in a host handle of its own.
struct Workspace {
    HostBuffer<int32_t> row_start;  // first run of each row, then the run count
    HostBuffer<PixelRun> runs;      // in row order, left to right, one spare slot
    HostBuffer<int32_t> parent;     // union-find link of each run, later its root
    HostBuffer<int64_t> totals;     // pixel count of each object, at its root

    // Explicit, so that a host-service exception reaches the caller; the
    // destructors give back whatever an exception left behind.
    void release() {
        runs.release();
        row_start.release();
        parent.release();
        totals.release();
    }
};

PF_Err measure_into(Workspace& work, ObjectSizer& sizer, const uint8_t* mask, float* size_map,
                    int32_t width, int32_t height) {
    const auto row_of = [width](auto* plane, int32_t y) {
        return plane + static_cast<ptrdiff_t>(y) * width;
    };

    // Run counts first, so the run table is exactly as large as needed.
    if (!work.row_start.allocate(sizer.in_data, static_cast<int64_t>(height) + 1)) {
        return PF_Err_OUT_OF_MEMORY;
    }
    int32_t* first = work.row_start.data;
    int64_t run_count = 0;
    for (int32_t y = 0; y < height; ++y) {
        first[y] = static_cast<int32_t>(run_count);
        run_count += count_runs(row_of(mask, y), width);
        // Run indices are 32-bit, with one spare slot for the extraction.
        if (run_count >= std::numeric_limits<int32_t>::max()) {
            return PF_Err_OUT_OF_MEMORY;
        }
    }
    first[height] = static_cast<int32_t>(run_count);
    if (run_count == 0) {
        std::fill(size_map, size_map + static_cast<ptrdiff_t>(width) * height, 0.0f);
        return PF_Err_NONE;
    }

    if (!work.runs.allocate(sizer.in_data, run_count + 1) ||
        !work.parent.allocate(sizer.in_data, run_count) ||
        !work.totals.allocate(sizer.in_data, run_count)) {
        return PF_Err_OUT_OF_MEMORY;
    }
    PixelRun* runs = work.runs.data;
    int32_t* parent = work.parent.data;
    int64_t* totals = work.totals.data;
    const auto count = static_cast<int32_t>(run_count);

    for (int32_t y = 0; y < height; ++y) {
        extract_runs(row_of(mask, y), width, runs + first[y]);
    }
    for (int32_t r = 0; r < count; ++r) {
        parent[r] = r;
        totals[r] = 0;
    }
    for (int32_t y = 0; y + 1 < height; ++y) {
        link_rows(runs, parent, first[y], first[y + 1], first[y + 1], first[y + 2]);
    }

    // A run's parent precedes it, so one pass in index order points every run
    // straight at its root and sums each object's pixels there.
    int64_t largest = 0;
    for (int32_t r = 0; r < count; ++r) {
        const int32_t root = parent[parent[r]];
        parent[r] = root;
        totals[root] += runs[r].end - runs[r].start + 1;
        largest = std::max(largest, totals[root]);
    }
    sizer.max_size =
        static_cast<int32_t>(std::min<int64_t>(largest, std::numeric_limits<int32_t>::max()));

    for (int32_t y = 0; y < height; ++y) {
        paint_row(row_of(size_map, y), width, runs, parent, totals, first[y], first[y + 1]);
    }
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
