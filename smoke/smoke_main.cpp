// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// Smoke run of the built plug-in: loads the library, drives it through the
// test host as a host would (global setup, parameter setup, smart pre-render
// and smart render at 8, 16 and 32 bits for a zoom and a rotation blur), and
// writes every output image into one file. It loads, runs and unloads the
// library ten times; every run must give the same bytes, and the library must
// stay mapped after its last reference is gone (it pins itself, so OpenMP
// worker threads never run unmapped code).
//
// Usage: qel_smoke PLUGIN OUTPUT
//        qel_smoke --compare OUTPUT_A OUTPUT_B
// The second form compares two output files (from the Linux and the Windows
// build) frame by frame and succeeds only when they are identical.
// Exit codes: 0 success, 1 a check failed or the files differ, 2 usage, 3 the
// plug-in did not load (a crash under wine exits with the low byte of the
// Windows status, e.g. 5).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/effect_info.h"
#include "hostapi/param_indices.h"
#include "testhost/test_host.h"
#include "smoke/plugin_module.h"
#include "smoke/test_image.h"

namespace {

constexpr int kRuns = 10;
constexpr int kWidth = 96;
constexpr int kHeight = 72;
constexpr int kDepths[] = {8, 16, 32};

// One parameter set of the run.
struct Setting {
    const char* name;
    int blur_type;
    double center_x, center_y;  // fraction of the layer
    int outer_strength, outer_edge_fade;
    int inner_strength, inner_edge_fade;
    bool repeat_border;
    double ellipse_ratio, ellipse_angle;
    double quality, brightness_gain;
    double size_variation, noise_variation;  // percent
    int noise_type, noise_seed;
    double noise_offset, noise_thickness;
};

const Setting kSettings[] = {
    {"zoom", BLUR_ZOOM, 0.42, 0.55, 28, 40, 12, 25, true, 1.6, 30.0, 7.5, 1.2, 60.0, 50.0, NOISE_SMOOTH,
     17, 45.0, 6.0},
    {"rotation", BLUR_ROTATION, 0.55, 0.45, 24, 30, 10, 55, false, 1.3, -20.0, 5.0, 0.9, 40.0, 70.0,
     NOISE_BLOCK, 123, 10.0, 12.0},
    // Reaches around the ring and more (the smear then holds its targets
    // where the processor allows), length factors from the noise.
    {"rotation_around", BLUR_ROTATION, 0.4, 0.6, 2000, 100, 1500, 40, true, 2.0, -35.0, 1.0, 1.0, 0.0, 30.0,
     NOISE_SMOOTH, 5, 0.0, 4.0},
};

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitNotLoaded = 3;

struct Failure {
    int exit_code;
    std::string what;
};

void check(bool ok, const std::string& what) {
    if (!ok) throw Failure{kExitFailed, what};
}

void check_command(testhost::TestHost& host, PF_Err err, const std::string& command) {
    check(err == PF_Err_NONE, command + " returned " + std::to_string(err));
    check(host.clean(), command + " left host resources held");
}

void apply(testhost::TestHost& host, const Setting& s) {
    host.set_default_params();
    host.set_popup(PARAM_BLUR_TYPE, s.blur_type);
    host.set_point(PARAM_CENTER, s.center_x * kWidth, s.center_y * kHeight);
    host.set_slider(PARAM_OUTER_STRENGTH, s.outer_strength);
    host.set_slider(PARAM_OUTER_EDGE_FADE, s.outer_edge_fade);
    host.set_slider(PARAM_INNER_STRENGTH, s.inner_strength);
    host.set_slider(PARAM_INNER_EDGE_FADE, s.inner_edge_fade);
    host.set_checkbox(PARAM_REPEAT_BORDER, s.repeat_border);
    host.set_float(PARAM_ELLIPSE_RATIO, s.ellipse_ratio);
    host.set_angle(PARAM_ELLIPSE_ANGLE, s.ellipse_angle);
    host.set_float(PARAM_QUALITY, s.quality);
    host.set_float(PARAM_BRIGHTNESS_GAIN, s.brightness_gain);
    host.set_fixed_percent(PARAM_SIZE_VARIATION, s.size_variation);
    host.set_fixed_percent(PARAM_NOISE_VARIATION, s.noise_variation);
    host.set_popup(PARAM_NOISE_TYPE, s.noise_type);
    host.set_slider(PARAM_NOISE_SEED, s.noise_seed);
    host.set_angle(PARAM_NOISE_OFFSET, s.noise_offset);
    host.set_float(PARAM_NOISE_THICKNESS, s.noise_thickness);
}

void append_pixels(const hostcore::World& world, std::vector<uint8_t>& out) {
    const size_t row = static_cast<size_t>(world.world.width) * static_cast<size_t>(world.pixel_bytes());
    for (int y = 0; y < world.world.height; ++y) {
        const uint8_t* start = world.storage.data() + static_cast<size_t>(y) * world.world.rowbytes;
        out.insert(out.end(), start, start + row);
    }
}

// One frame of one setting at one depth, through pre-render and render.
void render_frame(testhost::TestHost& host, const Setting& s, int depth, std::vector<uint8_t>& out) {
    const std::string frame = std::string(s.name) + " at " + std::to_string(depth) + " bits";
    apply(host, s);
    // Rows padded, so that writes past a row's pixels show.
    hostcore::World input = hostcore::make_world(depth, kWidth, kHeight, 12);
    hostcore::World output = hostcore::make_world(depth, kWidth, kHeight, 20);
    draw_test_image(input);

    host.checkout_result = PF_CheckoutResult{};
    host.checkout_result.result_rect = PF_Rect{0, 0, kWidth, kHeight};
    host.checkout_result.max_result_rect = PF_Rect{0, 0, kWidth, kHeight};
    host.checkout_result.par = PF_RationalScale{1, 1};
    host.checkout_result.ref_width = kWidth;
    host.checkout_result.ref_height = kHeight;

    PF_RenderRequest request{};
    request.rect = PF_Rect{0, 0, kWidth, kHeight};
    request.channel_mask = 0xF;
    PF_PreRenderOutput pre{};
    check_command(host, host.smart_pre_render(request, pre), "smart pre-render of " + frame);
    check_command(host, host.smart_render(input, output, depth), "smart render of " + frame);
    check(input.padding_intact() && output.padding_intact(), "smart render of " + frame + " wrote outside the rows");
    append_pixels(output, out);
}

// Loads the plug-in, runs every frame and unloads it; returns the output bytes.
std::vector<uint8_t> run_once(const std::string& plugin_path) {
    PluginModule module;
    std::string error;
    if (!load_plugin(plugin_path, module, error)) throw Failure{kExitNotLoaded, error};

    std::vector<uint8_t> out;
    {
        testhost::TestHost host;
        host.entry = module.entry;
        host.record_calls = false;
        host.set_frame(kWidth, kHeight);

        check_command(host, host.global_setup(), "global setup");
        check(host.out_data.my_version == kEffectVersion && host.out_data.out_flags == kEffectOutFlags &&
                  host.out_data.out_flags2 == kEffectOutFlags2,
              "global setup returned other version or flags than the property list");
        check_command(host, host.params_setup(), "parameter setup");
        check(host.out_data.num_params == PARAM_COUNT && host.declared.size() == PARAM_COUNT - 1,
              "parameter setup declared " + std::to_string(host.declared.size()) + " parameters");

        for (const Setting& s : kSettings) {
            for (int depth : kDepths) render_frame(host, s, depth, out);
        }
    }

    if (!unload_plugin(module, error)) throw Failure{kExitFailed, error};
    // The plug-in pins itself on its first command; unloading leaves it mapped.
    check(plugin_resident(plugin_path), "the plug-in was unmapped although it pins itself");
    return out;
}

std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    check(file.good(), "cannot read " + path);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// One channel value of a frame at `depth`, as a number.
double channel(const uint8_t* frame, int depth, size_t index) {
    switch (depth) {
        case 8: return frame[index];
        case 16: {
            A_u_short v;
            std::memcpy(&v, frame + index * 2, 2);
            return v;
        }
        default: {
            float v;
            std::memcpy(&v, frame + index * 4, 4);
            return v;
        }
    }
}

// Compares two output files frame by frame; prints what differs.
int compare_outputs(const std::string& path_a, const std::string& path_b) {
    const std::vector<uint8_t> a = read_file(path_a);
    const std::vector<uint8_t> b = read_file(path_b);
    size_t expected = 0;
    for (size_t i = 0; i < std::size(kSettings); ++i) {
        for (int depth : kDepths) expected += static_cast<size_t>(kWidth) * kHeight * depth / 2;
    }
    check(a.size() == expected && b.size() == expected,
          "output sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) + ", expected " +
              std::to_string(expected));
    bool identical = true;
    size_t offset = 0;
    for (const Setting& s : kSettings) {
        for (int depth : kDepths) {
            const size_t channels = static_cast<size_t>(kWidth) * kHeight * 4;
            const size_t bytes = channels * static_cast<size_t>(depth) / 8;
            size_t differing = 0;
            double largest = 0.0;
            size_t first = 0;
            if (std::memcmp(a.data() + offset, b.data() + offset, bytes) != 0) {
                for (size_t c = 0; c < channels; ++c) {
                    const double va = channel(a.data() + offset, depth, c);
                    const double vb = channel(b.data() + offset, depth, c);
                    if (std::memcmp(a.data() + offset + c * depth / 8, b.data() + offset + c * depth / 8,
                                    depth / 8) != 0) {
                        if (differing == 0) first = c;
                        ++differing;
                        largest = std::max(largest, std::fabs(va - vb));
                    }
                }
            }
            if (differing == 0) {
                std::printf("%-8s %2d bits: identical\n", s.name, depth);
            } else {
                identical = false;
                std::printf("%-8s %2d bits: %zu of %zu channel values differ, largest difference %g, "
                            "first at pixel (%zu, %zu)\n",
                            s.name, depth, differing, channels, largest, first / 4 % kWidth, first / 4 / kWidth);
            }
            offset += bytes;
        }
    }
    return identical ? 0 : kExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--compare") {
        try {
            return compare_outputs(argv[2], argv[3]);
        } catch (const Failure& failure) {
            std::fprintf(stderr, "qel_smoke: %s\n", failure.what.c_str());
            return failure.exit_code;
        }
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s PLUGIN OUTPUT\n       %s --compare OUTPUT_A OUTPUT_B\n", argv[0],
                     argv[0]);
        return kExitUsage;
    }
    const std::string plugin_path = argv[1];
    const std::string output_path = argv[2];
    try {
        std::vector<uint8_t> first;
        for (int run = 1; run <= kRuns; ++run) {
            std::vector<uint8_t> bytes = run_once(plugin_path);
            if (run == 1) {
                first = std::move(bytes);
            } else {
                check(bytes == first, "run " + std::to_string(run) + " gave other pixels than run 1");
            }
        }
        std::ofstream file(output_path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(first.data()), static_cast<std::streamsize>(first.size()));
        file.close();
        check(file.good(), "could not write " + output_path);
        std::printf("qel_smoke: %d runs, %zu output bytes written to %s\n", kRuns, first.size(),
                    output_path.c_str());
        return 0;
    } catch (const Failure& failure) {
        std::fprintf(stderr, "qel_smoke: %s\n", failure.what.c_str());
        return failure.exit_code;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qel_smoke: %s\n", e.what());
        return kExitFailed;
    }
}
