// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// libFuzzer entry for the frei0r filter's parameters: an instance of a
// small frame size takes a run of calls as a host makes them (set and get
// any parameter by any index with any value of its type, NaN and infinities
// among them; render a frame now and then), and is destroyed. Every value
// read back is in [0, 1] or one of the choices; the sanitizers report
// everything else.
// frei0r.h declares the functions without C linkage; the filter exports them with it.
extern "C" {
#include <frei0r.h>
}

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzzer/FuzzedDataProvider.h"

namespace {

[[noreturn]] void broken(const std::string& what) {
    std::fprintf(stderr, "qel fuzz: %s\n", what.c_str());
    std::abort();
}

void check_fraction(double v, int index) {
    if (!(v >= 0.0 && v <= 1.0)) broken("parameter " + std::to_string(index) + " reads back " + std::to_string(v));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    f0r_init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    f0r_plugin_info_t plugin{};
    f0r_get_plugin_info(&plugin);
    const unsigned width = in.ConsumeIntegralInRange<unsigned>(1, 24);
    const unsigned height = in.ConsumeIntegralInRange<unsigned>(1, 24);
    f0r_instance_t instance = f0r_construct(width, height);
    if (instance == nullptr) broken("no instance for " + std::to_string(width) + " x " + std::to_string(height));
    std::vector<uint32_t> frame(static_cast<size_t>(width) * height);
    std::vector<uint32_t> out(frame.size());
    for (uint32_t& pixel : frame) pixel = in.ConsumeIntegral<uint32_t>();
    int renders = 0;
    while (in.remaining_bytes() > 0) {
        const int index = in.ConsumeIntegralInRange<int>(-1, plugin.num_params);
        f0r_param_info_t info{};
        info.type = -1;
        f0r_get_param_info(&info, index);
        const int action = in.ConsumeIntegralInRange<int>(0, 2);
        if (action == 2) {
            if (renders++ < 2) f0r_update(instance, in.ConsumeFloatingPoint<double>(), frame.data(), out.data());
            continue;
        }
        const bool known = index >= 0 && index < plugin.num_params;
        switch (known ? info.type : F0R_PARAM_DOUBLE) {
            case F0R_PARAM_BOOL:
            case F0R_PARAM_DOUBLE: {
                double v = in.ConsumeFloatingPoint<double>();
                if (action == 0) f0r_set_param_value(instance, &v, index);
                f0r_get_param_value(instance, &v, index);
                if (known) check_fraction(v, index);
                break;
            }
            case F0R_PARAM_POSITION: {
                f0r_param_position_t v{in.ConsumeFloatingPoint<double>(), in.ConsumeFloatingPoint<double>()};
                if (action == 0) f0r_set_param_value(instance, &v, index);
                f0r_get_param_value(instance, &v, index);
                check_fraction(v.x, index);
                check_fraction(v.y, index);
                break;
            }
            case F0R_PARAM_STRING: {
                const std::string text = in.ConsumeRandomLengthString(32);
                const char* set = text.c_str();
                if (action == 0) f0r_set_param_value(instance, &set, index);
                f0r_param_string got = nullptr;
                f0r_get_param_value(instance, &got, index);
                if (got == nullptr) broken("parameter " + std::to_string(index) + " reads back no choice");
                break;
            }
            default: broken("parameter " + std::to_string(index) + " of type " + std::to_string(info.type));
        }
    }
    f0r_destruct(instance);
    return 0;
}
