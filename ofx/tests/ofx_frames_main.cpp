// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// qel_ofx_frames: the OpenFX bundle in the folder given, found through
// OFX_PLUGIN_PATH by the tests' HostSupport host, described, instantiated
// and rendered over a few settings at 8, 16 and 32 bits (one with a Noise
// Layer, one at render scale 1/2); every output frame is written, one after
// the other, to the output file. The Linux build and the Windows build
// (under wine) run the same frames: scripts/test-steps/windows.sh compares
// the two files byte for byte.
//
//   qel_ofx_frames PLUGIN_FOLDER OUTPUT_FILE
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "host/effect_info.h"
#include "ofx/tests/ofx_test_frames.h"
#include "ofx/tests/ofx_test_host.h"

namespace {

using Settings = std::vector<std::pair<const char*, double>>;

struct FrameCase {
    Settings values;  // choices 0-based, on/off as 1 and 0
    bool noise_layer = false;
    double scale = 1.0;
};

int fail(const std::string& why) {
    std::fprintf(stderr, "qel_ofx_frames: %s\n", why.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        return fail("usage: qel_ofx_frames PLUGIN_FOLDER OUTPUT_FILE");
    }
#if defined(_WIN32)
    _putenv_s("OFX_PLUGIN_PATH", argv[1]);
#else
    setenv("OFX_PLUGIN_PATH", argv[1], 1);
#endif
    OFX::Host::ImageEffect::ImageEffectPlugin* plugin = ofxtest::plugin_cache().getPluginById("com.qel.RadialBlur");
    if (plugin == nullptr) {
        return fail(std::string("no com.qel.RadialBlur in ") + argv[1]);
    }
    if (plugin->getVersionMajor() != static_cast<int>(kEffectVersion >> 19) ||
        plugin->getVersionMinor() != static_cast<int>((kEffectVersion >> 15) & 15)) {
        return fail("the plug-in's version is not the effect's");
    }
    std::printf("qel_ofx_frames: loaded %s\n", plugin->getBinary()->getFilePath().c_str());

    const std::vector<FrameCase> cases = {
        {{{"outer_strength", 60}, {"inner_strength", 15}}},
        {{{"blur_type", 1}, {"outer_strength", 25}, {"inner_strength", 25}, {"ellipse_ratio", 2.5}, {"ellipse_angle", 30}}},
        {{{"outer_strength", 80}, {"noise_type", 1}, {"thickness", 6}, {"noise_variation", 100}, {"size_variation", 60}}},
        {{{"outer_strength", 80}, {"noise_type", 2}, {"noise_variation", 100}, {"brightness_gain", 1.5}}, true},
        {{{"outer_strength", 50}, {"inner_strength", 10}, {"quality", 12.5}}, false, 0.5},
    };
    const int width = 48, height = 32;
    std::ofstream out(argv[2], std::ios::binary);
    if (!out) {
        return fail(std::string("cannot write ") + argv[2]);
    }
    size_t frames = 0;
    for (const SampleKind kind : {SampleKind::UINT8, SampleKind::UINT16, SampleKind::FLOAT}) {
        for (const FrameCase& c : cases) {
            const int w = static_cast<int>(width * c.scale), h = static_cast<int>(height * c.scale);
            const ofxtest::Frame image = ofxtest::make_image(kind, w, h);
            const ofxtest::Frame noise = ofxtest::make_noise(kind, w, h);
            auto inst = ofxtest::make_instance("com.qel.RadialBlur", kOfxImageEffectContextGeneral, width, height);
            if (inst == nullptr) {
                return fail("no instance");
            }
            inst->feeds[kOfxImageEffectSimpleSourceClipName] =
                ofxtest::feed_of(&image, kOfxImageUnPreMultiplied, 0, 0, width, height);
            if (c.noise_layer) {
                inst->feeds["Noise Layer"] = ofxtest::feed_of(&noise, kOfxImageUnPreMultiplied, 0, 0, width, height);
            }
            for (const auto& [name, v] : c.values) {
                if (inst->set_number(name, v) != kOfxStatOK) {
                    return fail(std::string("cannot set ") + name);
                }
            }
            const ofxtest::RenderResult r = inst->render(0, c.scale);
            if (r.status != kOfxStatOK || r.output.width != w || r.output.height != h) {
                const std::vector<std::string> messages = inst->messages();
                return fail("render " + std::to_string(frames) + " failed" +
                            (messages.empty() ? std::string() : ": " + messages.back()));
            }
            out.write(reinterpret_cast<const char*>(r.output.bytes.data()),
                      static_cast<std::streamsize>(r.output.bytes.size()));
            ++frames;
        }
    }
    out.close();
    if (!out) {
        return fail(std::string("cannot write ") + argv[2]);
    }
    std::printf("qel_ofx_frames: %zu frames written to %s\n", frames, argv[2]);
    return 0;
}
