// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// Renders one frame through the effect's entry point on the test host and
// reports the result code, whether the host got everything back, the time of
// the render command and the largest amount of host memory held at once.
// Used by bench/extreme_frames.sh for frames far beyond the test sizes.
//
//   qel_extreme_frame --size 7680 4320 --quality 5 [--blur zoom|rotation]
//       [--center X Y] [--ratio R] [--strength OUTER INNER] [--fade OUTER INNER]
//       [--depth 8|16|32] [--max-handle-mb MB]
//
// Exit status 0 when the render succeeded or failed cleanly with
// PF_Err_OUT_OF_MEMORY and nothing stayed allocated or checked out.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "host/entry_point.h"
#include "hostapi/param_indices.h"
#include "testhost/test_host.h"

namespace {

struct Options {
    int width = 1920;
    int height = 1080;
    int depth = 8;
    int blur = BLUR_ZOOM;
    std::optional<double> quality;  // the effect's default when not given
    bool center_given = false;
    double center_x = 0.0;
    double center_y = 0.0;
    std::optional<double> ratio;
    int outer_strength = 100;
    int inner_strength = 50;
    int outer_fade = 10;
    int inner_fade = 10;
    long long max_handle_mb = -1;  // the host's limit per handle, none by default
};

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        auto number = [&](double& v) {
            const char* s = next();
            if (s == nullptr) return false;
            v = std::strtod(s, nullptr);
            return true;
        };
        double x = 0, y = 0;
        if (a == "--size" && number(x) && number(y)) {
            o.width = static_cast<int>(x);
            o.height = static_cast<int>(y);
        } else if (a == "--quality" && number(x)) {
            o.quality = x;
        } else if (a == "--center" && number(o.center_x) && number(o.center_y)) {
            o.center_given = true;
        } else if (a == "--ratio" && number(x)) {
            o.ratio = x;
        } else if (a == "--strength" && number(x) && number(y)) {
            o.outer_strength = static_cast<int>(x);
            o.inner_strength = static_cast<int>(y);
        } else if (a == "--fade" && number(x) && number(y)) {
            o.outer_fade = static_cast<int>(x);
            o.inner_fade = static_cast<int>(y);
        } else if (a == "--depth" && number(x)) {
            o.depth = static_cast<int>(x);
        } else if (a == "--max-handle-mb" && number(x)) {
            o.max_handle_mb = static_cast<long long>(x);
        } else if (a == "--blur") {
            const char* s = next();
            if (s == nullptr || (std::strcmp(s, "zoom") != 0 && std::strcmp(s, "rotation") != 0)) return false;
            o.blur = std::strcmp(s, "zoom") == 0 ? BLUR_ZOOM : BLUR_ROTATION;
        } else {
            return false;
        }
    }
    return o.width >= 0 && o.height >= 0 && (o.depth == 8 || o.depth == 16 || o.depth == 32);
}

// Opaque colour gradients with a transparent band and a transparent disc,
// so that the edge fades and the smears all have work.
void fill(hostcore::World& w) {
    const int width = w.world.width, height = w.world.height;
    const double cx = width * 0.3, cy = height * 0.6, r = std::min(width, height) * 0.15;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool hole = (x - cx) * (x - cx) + (y - cy) * (y - cy) < r * r || (y > height * 0.2 && y < height * 0.25);
            const float a = hole ? 0.0f : 1.0f;
            const float red = static_cast<float>(x) / width, green = static_cast<float>(y) / height, blue = 0.5f;
            if (w.depth == 8) {
                w.at<PF_Pixel8>(x, y) = PF_Pixel8{static_cast<uint8_t>(a * 255), static_cast<uint8_t>(red * 255),
                                                  static_cast<uint8_t>(green * 255), static_cast<uint8_t>(blue * 255)};
            } else if (w.depth == 16) {
                w.at<PF_Pixel16>(x, y) = PF_Pixel16{static_cast<uint16_t>(a * 32768), static_cast<uint16_t>(red * 32768),
                                                    static_cast<uint16_t>(green * 32768), static_cast<uint16_t>(blue * 32768)};
            } else {
                w.at<PF_PixelFloat>(x, y) = PF_PixelFloat{a, red, green, blue};
            }
        }
    }
}

// The most bytes of host handles alive at once during the command.
long long peak_handle_bytes(const testhost::TestHost& host) {
    long long live = 0, peak = 0;
    for (const hostcore::CallRecord& c : host.calls) {
        if (c.call == hostcore::Call::NEW_HANDLE && c.result == PF_Err_NONE) {
            live += c.arg;
            peak = std::max(peak, live);
        } else if (c.call == hostcore::Call::DISPOSE_HANDLE && c.result == PF_Err_NONE && c.arg > 0) {
            live -= c.arg;
        }
    }
    return peak;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr, "usage: %s --size W H [--quality Q] [--blur zoom|rotation] [--center X Y] [--ratio R]\n"
                             "       [--strength OUTER INNER] [--fade OUTER INNER] [--depth 8|16|32] [--max-handle-mb MB]\n",
                     argv[0]);
        return 2;
    }
    testhost::TestHost host;
    host.entry = entryPointFunc;
    host.new_handle_fill = -1;  // hand out memory as the allocator gives it, as a host does
    if (o.max_handle_mb >= 0) host.max_handle_bytes = static_cast<uint64_t>(o.max_handle_mb) << 20;
    host.set_frame(o.width, o.height);
    host.set_default_params();
    host.set_popup(PARAM_BLUR_TYPE, o.blur);
    if (o.center_given) host.set_point(PARAM_CENTER, o.center_x, o.center_y);
    if (o.quality) host.set_float(PARAM_QUALITY, *o.quality);
    if (o.ratio) host.set_float(PARAM_ELLIPSE_RATIO, *o.ratio);
    host.set_slider(PARAM_OUTER_STRENGTH, o.outer_strength);
    host.set_slider(PARAM_INNER_STRENGTH, o.inner_strength);
    host.set_slider(PARAM_OUTER_EDGE_FADE, o.outer_fade);
    host.set_slider(PARAM_INNER_EDGE_FADE, o.inner_fade);

    hostcore::World input = hostcore::make_world(o.depth, o.width, o.height);
    fill(input);
    hostcore::World output = hostcore::make_world(o.depth, o.width, o.height);

    const auto start = std::chrono::steady_clock::now();
    const PF_Err err = host.smart_render(input, output, o.depth);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const bool clean = host.clean() && output.padding_intact();
    std::printf("result=%d (%s) clean=%s render_seconds=%.2f peak_host_memory_mb=%.0f\n", err,
                err == PF_Err_NONE ? "rendered" : err == PF_Err_OUT_OF_MEMORY ? "out of memory" : "error",
                clean ? "yes" : "no", seconds, static_cast<double>(peak_handle_bytes(host)) / (1 << 20));
    return clean && (err == PF_Err_NONE || err == PF_Err_OUT_OF_MEMORY) ? 0 : 1;
}
