// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// An OpenFX host for the tests, built on OpenFX's HostSupport library: it
// finds plug-ins through OFX_PLUGIN_PATH, describes them, makes instances
// whose parameters hold values seeded from their defaults (with keys over
// time), calls instance-changed after a set, and renders frames that the
// test hands over. A clip's image holds exactly the region of interest the
// plug-in asked for (at the render scale), so that a read outside it is a
// read outside an allocation. Messages are recorded per instance; a Draw
// Suite records what an overlay draws; a thread suite of its own gives
// real threads.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ofxCore.h"
#include "ofxDrawSuite.h"
#include "ofxImageEffect.h"

// HostSupport's headers need each other in this order.
// clang-format off
#include "ofxhBinary.h"
#include "ofxhPropertySuite.h"
#include "ofxhClip.h"
#include "ofxhParam.h"
#include "ofxhMemory.h"
#include "ofxhImageEffect.h"
#include "ofxhPluginAPICache.h"
#include "ofxhPluginCache.h"
#include "ofxhHost.h"
#include "ofxhImageEffectAPI.h"
#include "ofxhInteract.h"
// clang-format on

#include "embed/samples.h"

namespace ofxtest {

// Pixels as the tests hold them: rows from the top down without gaps, RGBA
// or RGB samples of one kind.
struct Frame {
    SampleKind kind = SampleKind::UINT8;
    int channels = 4;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bytes;
    size_t pixel_bytes() const;
    size_t row_bytes() const { return pixel_bytes() * static_cast<size_t>(width); }
};

Frame make_frame(SampleKind kind, int channels, int width, int height);

// What a clip hands out: a frame at the render scale whose full-resolution
// region of definition starts at (x0, y0) and is full_width × full_height
// (0: the frame's own size).
struct ClipFeed {
    const Frame* frame = nullptr;
    std::string premult = kOfxImageUnPreMultiplied;
    int x0 = 0;
    int y0 = 0;
    int full_width = 0;
    int full_height = 0;
    bool negative_rows = false;   // images with their rows stored top down (negative row bytes)
    bool no_image = false;        // connected, but no image comes out
    std::string components;       // what the clip reports instead of the frame's
    std::string depth;
};

ClipFeed feed_of(const Frame* frame, const std::string& premult = kOfxImageUnPreMultiplied, int x0 = 0, int y0 = 0,
                 int full_width = 0, int full_height = 0);

// What a Draw Suite call drew.
struct DrawnPrimitive {
    OfxDrawPrimitive primitive{};
    std::vector<OfxPointD> points;
    OfxRGBAColourF colour{};
};

struct DrawRecord {
    OfxRGBAColourF colour{1, 1, 1, 1};
    float line_width = 1;
    std::vector<DrawnPrimitive> drawn;
};

class TestInstance;

class TestHost : public OFX::Host::ImageEffect::Host {
public:
    TestHost();

    OFX::Host::ImageEffect::Instance* newInstance(void* clientData, OFX::Host::ImageEffect::ImageEffectPlugin* plugin,
                                                  OFX::Host::ImageEffect::Descriptor& desc,
                                                  const std::string& context) override;
    OFX::Host::ImageEffect::Descriptor* makeDescriptor(OFX::Host::ImageEffect::ImageEffectPlugin* plugin) override;
    OFX::Host::ImageEffect::Descriptor* makeDescriptor(const OFX::Host::ImageEffect::Descriptor& rootContext,
                                                       OFX::Host::ImageEffect::ImageEffectPlugin* plugin) override;
    OFX::Host::ImageEffect::Descriptor* makeDescriptor(const std::string& bundlePath,
                                                       OFX::Host::ImageEffect::ImageEffectPlugin* plugin) override;
    OfxStatus vmessage(const char* type, const char* id, const char* format, va_list args) override;
    OfxStatus setPersistentMessage(const char* type, const char* id, const char* format, va_list args) override;
    OfxStatus clearPersistentMessage() override;

    OfxStatus multiThread(OfxThreadFunctionV1 func, unsigned int nThreads, void* customArg) override;
    OfxStatus multiThreadNumCPUS(unsigned int* nCPUs) const override;
    OfxStatus multiThreadIndex(unsigned int* threadIndex) const override;
    int multiThreadIsSpawnedThread() const override;
    OfxStatus mutexCreate(OfxMutexHandle* mutex, int lockCount) override;
    OfxStatus mutexDestroy(const OfxMutexHandle mutex) override;
    OfxStatus mutexLock(const OfxMutexHandle mutex) override;
    OfxStatus mutexUnLock(const OfxMutexHandle mutex) override;
    OfxStatus mutexTryLock(const OfxMutexHandle mutex) override;

    const void* fetchSuite(const char* suiteName, int suiteVersion) override;

    std::vector<std::string> host_messages;
};

// The host and its plug-in cache, once per process: the plug-ins found on
// OFX_PLUGIN_PATH.
TestHost& test_host();
OFX::Host::ImageEffect::PluginCache& plugin_cache();

// The result of one render.
struct RenderResult {
    OfxStatus status = kOfxStatOK;
    Frame output;  // the render window, rows from the top down
};

class TestInstance : public OFX::Host::ImageEffect::Instance {
public:
    TestInstance(OFX::Host::ImageEffect::ImageEffectPlugin* plugin, OFX::Host::ImageEffect::Descriptor& desc,
                 const std::string& context);
    ~TestInstance() override;

    // --- what the test sets ---
    std::map<std::string, ClipFeed> feeds;  // by clip name
    double project_x = 0;  // the project's offset
    double project_y = 0;
    double project_width = 64;
    double project_height = 64;

    // Sets a parameter's value (at a time: a key), then tells the plug-in.
    OfxStatus set_int(const std::string& name, int v);
    OfxStatus set_double(const std::string& name, double v);
    OfxStatus set_xy(const std::string& name, double x, double y);
    // A number for a parameter of any one-value type (whole-number kinds rounded).
    OfxStatus set_number(const std::string& name, double v);
    OfxStatus key_double(const std::string& name, OfxTime t, double v);
    OfxStatus key_int(const std::string& name, OfxTime t, int v);
    OFX::Host::Param::Instance* param(const std::string& name) const;

    // Renders `window` (pixels at the scale; empty: the whole frame) of the
    // frame at `time`: clip preferences, regions of interest, begin render,
    // render, end render.
    RenderResult render(OfxTime time, double scale = 1.0, const OfxRectI* window = nullptr);
    // The clip the plug-in names as identity, or empty.
    std::string identity(OfxTime time, double scale = 1.0);

    // Draws the overlay into the record; pens at canonical positions.
    OfxStatus draw_overlay(OfxTime time, DrawRecord& record);
    OfxStatus pen(const char* action, OfxTime time, OfxPointD position);

    std::vector<std::string> messages() const;

    // --- HostSupport ---
    const std::string& getDefaultOutputFielding() const override;
    OFX::Host::ImageEffect::ClipInstance* newClipInstance(OFX::Host::ImageEffect::Instance* plugin,
                                                          OFX::Host::ImageEffect::ClipDescriptor* descriptor,
                                                          int index) override;
    OfxStatus vmessage(const char* type, const char* id, const char* format, va_list args) override;
    OfxStatus setPersistentMessage(const char* type, const char* id, const char* format, va_list args) override;
    OfxStatus clearPersistentMessage() override;
    void getProjectSize(double& xSize, double& ySize) const override;
    void getProjectOffset(double& xOffset, double& yOffset) const override;
    void getProjectExtent(double& xSize, double& ySize) const override;
    double getProjectPixelAspectRatio() const override { return 1.0; }
    double getEffectDuration() const override { return 100.0; }
    double getFrameRate() const override { return 25.0; }
    double getFrameRecursive() const override { return 0.0; }
    void getRenderScaleRecursive(double& x, double& y) const override { x = y = render_scale_; }
    OFX::Host::Param::Instance* newParam(const std::string& name, OFX::Host::Param::Descriptor& descriptor) override;
    OfxStatus editBegin(const std::string&) override { return kOfxStatOK; }
    OfxStatus editEnd() override { return kOfxStatOK; }
    void progressStart(const std::string&, const std::string&) override {}
    void progressEnd() override {}
    bool progressUpdate(double) override { return true; }
    double timeLineGetTime() override { return 0; }
    void timeLineGotoTime(double) override {}
    void timeLineGetBounds(double& t1, double& t2) override {
        t1 = 0;
        t2 = 100;
    }

    // What the plug-in asked for, by clip, in canonical coordinates.
    std::map<std::string, OfxRectD> rois;
    OfxRectI render_window{};
    double render_scale_ = 1.0;

private:
    OfxStatus changed(const std::string& name);
    mutable std::mutex message_lock_;
    std::vector<std::string> messages_;
    std::unique_ptr<OFX::Host::ImageEffect::OverlayInteract> overlay_;
    OfxStatus make_overlay();
};

// A new instance of the plug-in in a context for a project of the given
// size and offset, created (its create-instance action done), or null.
std::unique_ptr<TestInstance> make_instance(const std::string& plugin_id, const std::string& context,
                                            double project_width = 64, double project_height = 64,
                                            double project_x = 0, double project_y = 0);

}  // namespace ofxtest
