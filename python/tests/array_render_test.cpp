// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// The array adapter's C++ side (what the Python module hands its arrays and
// keywords to), also under the sanitizers: arrays at any strides and
// alignment, frames from 1 x 1 to 8K, values at and beyond their ends,
// renders on many threads, the memory cap.

#include "python/array_render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include "host/entry_point.h"
#include "hostcore/large_pages.h"
#include "python/keywords.h"

namespace {

SessionPool& pool() {
    static SessionPool sessions(entryPointFunc, uint64_t{1} << 32);
    return sessions;
}

constexpr uint64_t kCap = uint64_t{8} << 30;

size_t bytes_of(SampleKind kind) { return kind == SampleKind::UINT8 ? 1 : kind == SampleKind::UINT16 ? 2 : 4; }

// Samples of an image held in bytes, packed: rows of width × channels samples.
struct Samples {
    SampleKind kind = SampleKind::UINT8;
    int64_t height = 0, width = 0, channels = 4;
    std::vector<uint8_t> bytes;

    ArrayImage packed() const {
        const auto size = static_cast<int64_t>(bytes_of(kind));
        return ArrayImage{bytes.data(), height, width, channels, {width * channels * size, channels * size, size}, kind};
    }
};

// Shapes on transparency with coloured transparent pixels and soft alpha,
// every sample a little different.
Samples make_samples(SampleKind kind, int64_t height, int64_t width, int64_t channels, uint32_t seed = 1) {
    Samples s{kind, height, width, channels, {}};
    s.bytes.resize(static_cast<size_t>(height * width * channels) * bytes_of(kind));
    uint32_t state = seed * 2654435761u + 1;
    const double full = full_scale(kind);
    for (int64_t y = 0; y < height; ++y) {
        for (int64_t x = 0; x < width; ++x) {
            const double dx = x - width * 0.4, dy = y - height * 0.45;
            const double r = std::sqrt(dx * dx + dy * dy) / (0.3 * static_cast<double>(std::min(width, height)) + 1);
            const double alpha = r < 1 ? 1.0 : r < 1.3 ? (1.3 - r) / 0.3 : 0.0;
            for (int64_t c = 0; c < channels; ++c) {
                state = state * 1664525u + 1013904223u;
                const double v = c == 3 ? alpha : (state >> 8) / 16777216.0;
                const size_t at = static_cast<size_t>((y * width + x) * channels + c) * bytes_of(kind);
                if (kind == SampleKind::UINT8) {
                    s.bytes[at] = static_cast<uint8_t>(std::lround(v * full));
                } else if (kind == SampleKind::UINT16) {
                    const auto u = static_cast<uint16_t>(std::lround(v * full));
                    std::memcpy(&s.bytes[at], &u, 2);
                } else {
                    const auto f = static_cast<float>(c == 3 ? v : v * 2.5);  // beyond 1.0 too
                    std::memcpy(&s.bytes[at], &f, 4);
                }
            }
        }
    }
    return s;
}

EffectValues values_of(std::initializer_list<std::pair<int, double>> list) {
    EffectValues v;
    for (const auto& [index, value] : list) {
        v.set(index, value);
    }
    return v;
}

std::vector<uint8_t> render(const ArrayImage& image, const EffectValues& values, int downsample = 1,
                            const ArrayImage* noise = nullptr) {
    ArrayJob job;
    job.image = image;
    job.values = values;
    job.downsample = downsample;
    job.noise_layer = noise;
    const uint64_t held = check_job_memory(job, kCap);
    std::vector<uint8_t> out(static_cast<size_t>(job.out_width()) * static_cast<size_t>(job.out_height()) *
                             static_cast<size_t>(image.channels) * bytes_of(image.kind));
    render_array(pool(), job, kCap, held, out.data());
    return out;
}

const DeclaredParam& param(int index) { return *find_param(declared_params(), index); }

// Other layouts of the same samples read like the packed array.
TEST(ArrayRender, AnyStridesAndAlignmentReadLikeThePackedArray) {
    const EffectValues blur = values_of({{PARAM_OUTER_STRENGTH, 20}, {PARAM_INNER_STRENGTH, 6}});
    for (const SampleKind kind : {SampleKind::UINT8, SampleKind::UINT16, SampleKind::FLOAT}) {
        for (const int64_t channels : {3, 4}) {
            const Samples s = make_samples(kind, 23, 31, channels);
            const auto size = static_cast<int64_t>(bytes_of(kind));
            const int64_t row = s.width * channels * size;
            const ArrayImage packed = s.packed();
            // The same pixels as reversed rows, every second column of a wider
            // array, reversed channels, and one byte off alignment.
            std::vector<uint8_t> reversed(s.bytes.size());
            for (int64_t y = 0; y < s.height; ++y) {
                std::memcpy(&reversed[static_cast<size_t>((s.height - 1 - y) * row)], &s.bytes[static_cast<size_t>(y * row)],
                            static_cast<size_t>(row));
            }
            std::vector<uint8_t> wide(s.bytes.size() * 2);
            std::vector<uint8_t> swapped(s.bytes.size());
            for (int64_t y = 0; y < s.height; ++y) {
                for (int64_t x = 0; x < s.width; ++x) {
                    for (int64_t c = 0; c < channels; ++c) {
                        const size_t from = static_cast<size_t>(((y * s.width + x) * channels + c) * size);
                        std::memcpy(&wide[static_cast<size_t>(((y * s.width * 2 + x * 2) * channels + c) * size)],
                                    &s.bytes[from], static_cast<size_t>(size));
                        std::memcpy(&swapped[static_cast<size_t>(((y * s.width + x) * channels + channels - 1 - c) * size)],
                                    &s.bytes[from], static_cast<size_t>(size));
                    }
                }
            }
            std::vector<uint8_t> shifted(s.bytes.size() + 1);
            std::memcpy(shifted.data() + 1, s.bytes.data(), s.bytes.size());
            const ArrayImage layouts[] = {
                {reversed.data() + (s.height - 1) * row, s.height, s.width, channels, {-row, channels * size, size}, kind},
                {wide.data(), s.height, s.width, channels, {2 * row, 2 * channels * size, size}, kind},
                {swapped.data() + (channels - 1) * size, s.height, s.width, channels, {row, channels * size, -size}, kind},
                {shifted.data() + 1, s.height, s.width, channels, {row, channels * size, size}, kind},
            };
            for (const int n : {1, 3}) {
                const std::vector<uint8_t> expected = render(packed, blur, n);
                for (size_t i = 0; i < std::size(layouts); ++i) {
                    EXPECT_TRUE(render(layouts[i], blur, n) == expected)
                        << "layout " << i << ", kind " << static_cast<int>(kind) << ", " << channels << " channels, 1/" << n;
                }
            }
            // One row repeated down the frame (a row stride of 0).
            const ArrayImage repeated{s.bytes.data(), s.height, s.width, channels, {0, channels * size, size}, kind};
            std::vector<uint8_t> copies(s.bytes.size());
            for (int64_t y = 0; y < s.height; ++y) {
                std::memcpy(&copies[static_cast<size_t>(y * row)], s.bytes.data(), static_cast<size_t>(row));
            }
            Samples repeated_packed = s;
            repeated_packed.bytes = copies;
            EXPECT_TRUE(render(repeated, blur) == render(repeated_packed.packed(), blur));
        }
    }
}

TEST(ArrayRender, FramesFromOnePixelToEightK) {
    const EffectValues strong = values_of({{PARAM_OUTER_STRENGTH, 2000}, {PARAM_INNER_STRENGTH, 2000},
                                           {PARAM_SIZE_VARIATION, 100}, {PARAM_NOISE_VARIATION, 100},
                                           {PARAM_NOISE_THICKNESS, 1}});
    for (const auto& [h, w] : std::vector<std::pair<int64_t, int64_t>>{{1, 1}, {1, 7}, {7, 1}, {2, 3}, {33, 17}}) {
        for (const SampleKind kind : {SampleKind::UINT8, SampleKind::UINT16, SampleKind::FLOAT}) {
            const Samples s = make_samples(kind, h, w, 4);
            for (const int n : {1, 2, 1024}) {
                const std::vector<uint8_t> out = render(s.packed(), strong, n);
                EXPECT_EQ(out.size(), static_cast<size_t>(((h + n - 1) / n) * ((w + n - 1) / n) * 4) * bytes_of(kind));
            }
        }
    }
    // A whole 8K frame at the defaults (no blur: it comes back as it went
    // in), and as a draft at 1/16 with the blur on (a full-size frame's
    // blur costs its extent, not its pixels: the tests of the effect have it).
    Samples frame{SampleKind::UINT8, 4320, 7680, 4, {}};
    frame.bytes.resize(static_cast<size_t>(4320) * 7680 * 4);
    for (size_t i = 0; i < frame.bytes.size(); ++i) {
        frame.bytes[i] = static_cast<uint8_t>(i * 7 + i / 4096);
    }
    EXPECT_EQ(render(frame.packed(), values_of({{PARAM_OUTER_STRENGTH, 100}}), 16).size(),
              static_cast<size_t>(270) * 480 * 4);
    EXPECT_TRUE(render(frame.packed(), EffectValues{}) == frame.bytes);
}

TEST(ArrayRender, ValuesAtTheirEndsRenderAndBeyondThemAreRefusedByName) {
    const Samples s = make_samples(SampleKind::UINT16, 19, 26, 4);
    const double inf = std::numeric_limits<double>::infinity();
    for (const DeclaredParam* p : keyword_params(declared_params())) {
        ValueLimits limits;
        if (!value_limits(p->def, limits)) {
            continue;
        }
        for (const double v : {limits.min, limits.max}) {
            EffectValues values = values_of({{PARAM_OUTER_STRENGTH, 30}, {PARAM_NOISE_VARIATION, 60}});
            if (p->def.param_type == PF_Param_POINT) {
                set_point(values, *p, v, v, "x", "y");
            } else {
                set_number(values, *p, v, "v");
            }
            EXPECT_EQ(render(s.packed(), values).size(), s.bytes.size()) << p->name << " at " << v;
        }
        for (const double v : {std::floor(limits.min) - 1, std::ceil(limits.max) + 1, inf, -inf,
                               std::numeric_limits<double>::quiet_NaN()}) {
            EffectValues values;
            try {
                if (p->def.param_type == PF_Param_POINT) {
                    set_point(values, *p, 0, v, "0", "beyond");
                } else {
                    set_number(values, *p, v, "beyond");
                }
                ADD_FAILURE() << p->name << " took " << v;
            } catch (const ArrayError& e) {
                EXPECT_EQ(e.fault, ArrayFault::VALUE);
                EXPECT_EQ(std::string(e.what()), p->name + ": beyond is out of range for " +
                                                     display_name(declared_params(), *p) + " (valid " +
                                                     limits_text(p->def) + ")");
            }
        }
    }
    EffectValues values;
    try {
        set_number(values, param(PARAM_NOISE_SEED), 2.5, "2.5");
        ADD_FAILURE() << "a seed of 2.5";
    } catch (const ArrayError& e) {
        EXPECT_STREQ(e.what(), "seed: 2.5 is not a whole number");
    }
    set_choice(values, param(PARAM_BLUR_TYPE), "ROTATION");
    EXPECT_EQ(values.by_index[PARAM_BLUR_TYPE].x, BLUR_ROTATION);
    try {
        set_choice(values, param(PARAM_NOISE_TYPE), "perlin");
        ADD_FAILURE() << "perlin noise";
    } catch (const ArrayError& e) {
        EXPECT_STREQ(e.what(), "noise_type: 'perlin' is not one of 'smooth', 'block', 'layer'");
    }
    for (const double n : {0.0, 1025.0, 2.5, inf}) {
        EXPECT_THROW(checked_downsample(n, "n"), ArrayError) << n;
    }
    EXPECT_EQ(checked_downsample(1024, "1024"), 1024);
}

TEST(ArrayRender, ShapesOutsideWhatIsTakenAreRefused) {
    const struct {
        std::vector<int64_t> shape;
        const char* message;  // empty: taken
    } cases[] = {
        {{4, 5, 4}, ""},
        {{1, 1, 3}, ""},
        {{65536, 1, 4}, ""},
        {{4, 5}, "image: shape (4, 5) is not taken: H x W x 3 (RGB) or H x W x 4 (RGBA)"},
        {{7}, "image: shape (7,) is not taken: H x W x 3 (RGB) or H x W x 4 (RGBA)"},
        {{4, 5, 1}, "image: shape (4, 5, 1) is not taken: H x W x 3 (RGB) or H x W x 4 (RGBA)"},
        {{4, 5, 4, 1}, "image: shape (4, 5, 4, 1) is not taken: H x W x 3 (RGB) or H x W x 4 (RGBA)"},
        {{0, 5, 4}, "image: shape (0, 5, 4) holds no pixels: at least 1 x 1"},
        {{65537, 1, 4}, "image: shape (65537, 1, 4) is too large: at most 65536 pixels in height and width"},
    };
    for (const auto& c : cases) {
        try {
            check_array_shape("image", static_cast<int64_t>(c.shape.size()), c.shape.data());
            EXPECT_STREQ(c.message, "");
        } catch (const ArrayError& e) {
            EXPECT_EQ(e.fault, ArrayFault::VALUE);
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

// Renders on many threads at once, sharing the pool, each give what it
// gives alone, noise and Noise Layer included.
TEST(ArrayRender, ManyThreadsEachAsAlone) {
    const Samples noise = make_samples(SampleKind::UINT8, 30, 41, 3, 99);
    const ArrayImage noise_layer = noise.packed();
    struct Job {
        Samples samples;
        EffectValues values;
        int downsample;
        bool layer;
    };
    std::vector<Job> jobs;
    for (int i = 0; i < 12; ++i) {
        const SampleKind kind = i % 3 == 0 ? SampleKind::UINT8 : i % 3 == 1 ? SampleKind::UINT16 : SampleKind::FLOAT;
        EffectValues v = values_of({{PARAM_BLUR_TYPE, 1 + i % 2}, {PARAM_OUTER_STRENGTH, 10 + 7 * i},
                                    {PARAM_NOISE_VARIATION, 80}, {PARAM_NOISE_TYPE, 1 + i % 3},
                                    {PARAM_NOISE_SEED, 1 + i}, {PARAM_NOISE_THICKNESS, 2}});
        jobs.push_back({make_samples(kind, 30, 41, 3 + i % 2, static_cast<uint32_t>(i)), v, 1 + i % 2, i % 3 == 2});
    }
    std::vector<std::vector<uint8_t>> alone;
    for (const Job& j : jobs) {
        alone.push_back(render(j.samples.packed(), j.values, j.downsample, j.layer ? &noise_layer : nullptr));
    }
    std::vector<int> differing(jobs.size(), 0);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < jobs.size() * 2; ++i) {
        threads.emplace_back([&, i] {
            const size_t k = i % jobs.size();
            for (int round = 0; round < 2; ++round) {
                const Job& j = jobs[k];
                differing[k] += render(j.samples.packed(), j.values, j.downsample, j.layer ? &noise_layer : nullptr) ==
                                        alone[k]
                                    ? 0
                                    : 1;
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    for (size_t k = 0; k < jobs.size(); ++k) {
        EXPECT_EQ(differing[k], 0) << "job " << k;
    }
}

TEST(ArrayRender, TheMemoryCapRefusesAFrameWithItsFigures) {
    const Samples s = make_samples(SampleKind::UINT8, 512, 512, 4);
    ArrayJob job;
    job.image = s.packed();
    job.values = values_of({{PARAM_OUTER_STRENGTH, 10}});
    try {
        check_job_memory(job, uint64_t{12} << 20);
        ADD_FAILURE() << "a 512 x 512 frame within 12 MB";
    } catch (const ArrayError& e) {
        EXPECT_EQ(e.fault, ArrayFault::MEMORY);
        EXPECT_STREQ(e.what(), "rendering 512 x 512 pixels at 8 bits needs at least 14 MB, more than the memory "
                               "limit of 12 MB (raise it with qel_radialblur.set_memory_limit(MB))");
    }
    // Within the estimate, but the effect asks for more than is left.
    const uint64_t cap = uint64_t{20} << 20;
    const uint64_t held = check_job_memory(job, cap);
    std::vector<uint8_t> out(s.bytes.size());
    try {
        render_array(pool(), job, cap, held, out.data());
        ADD_FAILURE() << "a 512 x 512 render within 20 MB";
    } catch (const ArrayError& e) {
        EXPECT_EQ(e.fault, ArrayFault::MEMORY);
        EXPECT_EQ(std::string(e.what()).rfind("rendering 512 x 512 pixels needs more than the memory limit of 20 MB", 0),
                  0u)
            << e.what();
    }
    // The session that refused goes on to render in full; the memory the
    // host kept for reuse is given back when no render is under way.
    EXPECT_EQ(render(s.packed(), job.values).size(), s.bytes.size());
    EXPECT_EQ(hostcore::kept_block_bytes(), 0u);
}

}  // namespace
