// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// The frei0r plug-in through its C interface, loaded as hosts load it:
// what it declares, how values outside [0, 1] and unknown strings are
// taken, frame sizes from 1 × 1 to 8K, and many instances rendering at once
// on different threads (each must give what it gives alone).
#include <gtest/gtest.h>

#include <dlfcn.h>
// frei0r.h declares its functions without C linkage of its own.
extern "C" {
#include <frei0r.h>
}

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Plugin {
    void* handle = dlopen(QEL_FREI0R_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    template <typename F>
    F get(const char* name) const {
        return reinterpret_cast<F>(dlsym(handle, name));
    }
    decltype(&f0r_init) init = get<decltype(&f0r_init)>("f0r_init");
    decltype(&f0r_get_plugin_info) plugin_info = get<decltype(&f0r_get_plugin_info)>("f0r_get_plugin_info");
    decltype(&f0r_get_param_info) param_info = get<decltype(&f0r_get_param_info)>("f0r_get_param_info");
    decltype(&f0r_construct) construct = get<decltype(&f0r_construct)>("f0r_construct");
    decltype(&f0r_destruct) destruct = get<decltype(&f0r_destruct)>("f0r_destruct");
    decltype(&f0r_set_param_value) set = get<decltype(&f0r_set_param_value)>("f0r_set_param_value");
    decltype(&f0r_get_param_value) get_value = get<decltype(&f0r_get_param_value)>("f0r_get_param_value");
    decltype(&f0r_update) update = get<decltype(&f0r_update)>("f0r_update");
};

const Plugin& plugin() {
    static const Plugin p = [] {
        Plugin loaded;
        if (loaded.init != nullptr) loaded.init();
        return loaded;
    }();
    return p;
}

// A frame with shapes of several sizes on transparency, some alpha between.
std::vector<uint32_t> frame(unsigned w, unsigned h) {
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
    for (unsigned y = 0; y < h; ++y) {
        for (unsigned x = 0; x < w; ++x) {
            uint8_t p[4] = {0, 0, 0, 0};
            if ((x / 5 + y / 3) % 3 == 0 || (x > w / 3 && x < w / 2 && y > h / 4)) {
                p[0] = static_cast<uint8_t>(x * 7);
                p[1] = static_cast<uint8_t>(y * 11);
                p[2] = 200;
                p[3] = static_cast<uint8_t>(x % 4 == 0 ? 128 : 255);
            }
            std::memcpy(&pixels[static_cast<size_t>(y) * w + x], p, 4);
        }
    }
    return pixels;
}

struct Setting {
    const char* blur_type;
    double center_x, center_y;
    double outer, inner, ellipse_ratio, quality, noise;
};

std::vector<uint32_t> render(Setting s, unsigned w, unsigned h, int times = 1) {
    const Plugin& p = plugin();
    f0r_instance_t in = p.construct(w, h);
    EXPECT_NE(in, nullptr);
    const char* type = s.blur_type;
    p.set(in, &type, 0);
    f0r_param_position_t center{s.center_x, s.center_y};
    p.set(in, &center, 1);
    p.set(in, &s.outer, 2);
    p.set(in, &s.inner, 4);
    p.set(in, &s.ellipse_ratio, 7);
    p.set(in, &s.quality, 9);
    p.set(in, &s.noise, 12);
    const std::vector<uint32_t> input = frame(w, h);
    std::vector<uint32_t> output(input.size());
    for (int i = 0; i < times; ++i) {
        p.update(in, i / 25.0, input.data(), output.data());
    }
    p.destruct(in);
    return output;
}

TEST(Frei0rApi, DeclaresTheFilterAndItsParametersInOrder) {
    const Plugin& p = plugin();
    ASSERT_NE(p.handle, nullptr) << dlerror();
    f0r_plugin_info_t info{};
    p.plugin_info(&info);
    EXPECT_STREQ(info.name, "qel_radial_blur");
    EXPECT_STREQ(info.explanation, "Zoom and rotation blur around a center");
    EXPECT_EQ(info.plugin_type, F0R_PLUGIN_TYPE_FILTER);
    EXPECT_EQ(info.color_model, F0R_COLOR_MODEL_RGBA8888);
    EXPECT_EQ(info.frei0r_version, FREI0R_MAJOR_VERSION);
    EXPECT_EQ(info.major_version, 1);
    EXPECT_EQ(info.minor_version, 1);
    const std::vector<std::pair<const char*, int>> expected = {
        {"blur_type", F0R_PARAM_STRING},     {"center", F0R_PARAM_POSITION},       {"outer_strength", F0R_PARAM_DOUBLE},
        {"outer_edge_fade", F0R_PARAM_DOUBLE}, {"inner_strength", F0R_PARAM_DOUBLE}, {"inner_edge_fade", F0R_PARAM_DOUBLE},
        {"repeat_border", F0R_PARAM_BOOL},   {"ellipse_ratio", F0R_PARAM_DOUBLE},  {"ellipse_angle", F0R_PARAM_DOUBLE},
        {"quality", F0R_PARAM_DOUBLE},       {"brightness_gain", F0R_PARAM_DOUBLE}, {"size_variation", F0R_PARAM_DOUBLE},
        {"noise_variation", F0R_PARAM_DOUBLE}, {"noise_type", F0R_PARAM_STRING},   {"seed", F0R_PARAM_DOUBLE},
        {"offset", F0R_PARAM_DOUBLE},        {"thickness", F0R_PARAM_DOUBLE},
    };
    ASSERT_EQ(info.num_params, static_cast<int>(expected.size()));
    for (int i = 0; i < info.num_params; ++i) {
        f0r_param_info_t param{};
        p.param_info(&param, i);
        EXPECT_STREQ(param.name, expected[i].first) << i;
        EXPECT_EQ(param.type, expected[i].second) << i;
        EXPECT_NE(param.explanation, nullptr);
    }
    f0r_param_info_t param{};
    p.param_info(&param, 2);
    EXPECT_STREQ(param.explanation, "Outer Blur Strength");
}

TEST(Frei0rApi, DefaultsClampingNanAndUnknownStrings) {
    const Plugin& p = plugin();
    f0r_instance_t in = p.construct(16, 8);
    ASSERT_NE(in, nullptr);
    const auto value = [&](int index) {
        double v = -1;
        p.get_value(in, &v, index);
        return v;
    };
    // The declared defaults as fractions: Quality 5 of 1 to 50, Brightness
    // Gain 1 of 0 to 10, Thickness 10 of 1 to 100, Repeat Border on.
    EXPECT_DOUBLE_EQ(value(9), 4.0 / 49.0);
    EXPECT_DOUBLE_EQ(value(10), 0.1);
    EXPECT_DOUBLE_EQ(value(16), 9.0 / 99.0);
    EXPECT_EQ(value(6), 1.0);
    f0r_param_position_t center{-1, -1};
    p.get_value(in, &center, 1);
    EXPECT_EQ(center.x, 0.5);
    EXPECT_EQ(center.y, 0.5);

    const struct {
        double set, got;
    } cases[] = {{0.25, 0.25}, {-3, 0}, {7, 1}, {std::numeric_limits<double>::infinity(), 1},
                 {std::numeric_limits<double>::quiet_NaN(), 4.0 / 49.0}};
    for (const auto& c : cases) {
        double set = c.set;
        p.set(in, &set, 9);
        EXPECT_EQ(value(9), c.got) << c.set;
    }
    // A boolean's NaN is its default too (Repeat Border on).
    const double off = 0;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    p.set(in, const_cast<double*>(&off), 6);
    EXPECT_EQ(value(6), 0.0);
    p.set(in, const_cast<double*>(&nan), 6);
    EXPECT_EQ(value(6), 1.0);
    const char* rotation = "rotation";
    p.set(in, &rotation, 0);
    const char* unknown = "spiral";
    p.set(in, &unknown, 0);
    const char* none = nullptr;
    p.set(in, &none, 0);
    const char* layer = "layer";  // no layer to take noise from
    p.set(in, &layer, 13);
    const char* got = nullptr;
    p.get_value(in, &got, 0);
    EXPECT_STREQ(got, "rotation");
    p.get_value(in, &got, 13);
    EXPECT_STREQ(got, "smooth");
    // Out-of-range indices and null pointers are ignored.
    double v = 0.5;
    p.set(in, &v, -1);
    p.set(in, &v, 17);
    p.set(in, nullptr, 2);
    p.get_value(in, nullptr, 2);
    p.destruct(in);
    EXPECT_EQ(p.construct(0, 10), nullptr);
    p.update(nullptr, 0, nullptr, nullptr);
}

TEST(Frei0rApi, FramesFromOnePixelTo8K) {
    const Setting strong{"zoom", 0.3, 0.6, 0.2, 0.1, 0.25, 0.1, 0.3};
    for (const auto& [w, h] : std::vector<std::pair<unsigned, unsigned>>{{1, 1}, {1, 7}, {7, 1}, {2, 3}, {33, 17}}) {
        const std::vector<uint32_t> out = render(strong, w, h);
        EXPECT_EQ(out.size(), static_cast<size_t>(w) * h);
    }
    // 8K at the defaults (no blur): the frame comes back as it went in.
    const Plugin& p = plugin();
    const unsigned w = 7680, h = 4320;
    f0r_instance_t in = p.construct(w, h);
    ASSERT_NE(in, nullptr);
    const std::vector<uint32_t> input = frame(w, h);
    std::vector<uint32_t> output(input.size());
    p.update(in, 0, input.data(), output.data());
    p.destruct(in);
    EXPECT_TRUE(output == input);
}

TEST(Frei0rApi, InstancesRenderingAtOnceGiveWhatEachGivesAlone) {
    const std::vector<Setting> settings = {
        {"zoom", 0.5, 0.5, 0.1, 0.05, 0, 0.05, 0},     {"rotation", 0.2, 0.8, 0.05, 0, 0, 0.1, 0},
        {"zoom", 0.9, 0.1, 0.2, 0.2, 0.5, 0.02, 0.5},  {"rotation", 0.5, 0.4, 0.02, 0.02, 0.25, 0, 0.2},
        {"zoom", 0.1, 0.1, 0.15, 0, 1, 0.08, 0},       {"rotation", 0.7, 0.6, 0.1, 0.1, 0, 0.04, 1},
    };
    std::vector<std::vector<uint32_t>> alone;
    for (const Setting& s : settings) {
        alone.push_back(render(s, 64, 48));
    }
    std::vector<std::vector<uint32_t>> together(settings.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < settings.size(); ++i) {
        threads.emplace_back([&, i] { together[i] = render(settings[i], 64, 48, 3); });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    for (size_t i = 0; i < settings.size(); ++i) {
        EXPECT_TRUE(together[i] == alone[i]) << "setting " << i;
        EXPECT_FALSE(alone[i] == frame(64, 48)) << "setting " << i << " left the frame as it was";
    }
}

}  // namespace
