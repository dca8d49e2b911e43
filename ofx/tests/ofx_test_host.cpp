// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "ofx/tests/ofx_test_host.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <thread>

#include "ofxInteract.h"
#include "ofxMessage.h"

namespace ofxtest {

namespace OH = OFX::Host;

// Three sample sizes are possible, with FLOAT as the remaining case: a 16-bit RGBA pixel takes 2 *
// 4 = 8 bytes.
size_t Frame::pixel_bytes() const {
    const size_t sample = kind == SampleKind::UINT8 ? 1 : kind == SampleKind::UINT16 ? 2 : 4;
    return sample * static_cast<size_t>(channels);
}

// The fields must be set before the buffer is sized, because row_bytes() has nothing but them to
// work from. All samples start at zero, which is transparent black for RGBA.
Frame make_frame(SampleKind kind, int channels, int width, int height) {
    Frame f;
    f.kind = kind;
    f.channels = channels;
    f.width = width;
    f.height = height;
    f.bytes.assign(f.row_bytes() * static_cast<size_t>(height), 0);
    return f;
}

// The feed keeps the pointer, not a copy of the pixels, so the frame must outlive each render that
// uses the feed. Fields not given here keep their defaults until the test sets them.
ClipFeed feed_of(const Frame* frame, const std::string& premult, int x0, int y0, int full_width, int full_height) {
    ClipFeed f;
    f.frame = frame;
    f.premult = premult;
    f.x0 = x0;
    f.y0 = y0;
    f.full_width = full_width;
    f.full_height = full_height;
    return f;
}

namespace {

// Text beyond 4095 characters is cut off, and a null format gives an empty string. The call uses
// up args, so the caller must not read them again.
std::string format_text(const char* format, va_list args) {
    char buffer[4096];
    std::vsnprintf(buffer, sizeof buffer, format != nullptr ? format : "", args);
    return buffer;
}

// --- threads ------------------------------------------------------------------------

thread_local unsigned int t_thread_index = 0;
// Set at the start of each thread that multiThread makes. It tells such a thread with index 0
// apart from the caller's own thread, whose index also reads 0.
thread_local bool t_spawned = false;

// --- the Draw Suite, recording ---------------------------------------------------------

DrawRecord* record_of(OfxDrawContextHandle context) { return reinterpret_cast<DrawRecord*>(context); }

// Every standard colour gets the same fixed answer, so what an overlay draws does not depend on
// any host theme.
OfxStatus draw_get_colour(OfxDrawContextHandle context, OfxStandardColour, OfxRGBAColourF* colour) {
    if (context == nullptr || colour == nullptr) {
        return kOfxStatFailed;
    }
    *colour = OfxRGBAColourF{1.0f, 0.8f, 0.2f, 1.0f};
    return kOfxStatOK;
}
// The colour is state: draw_draw copies it into each primitive, so a change affects later
// primitives and leaves those already recorded alone.
OfxStatus draw_set_colour(OfxDrawContextHandle context, const OfxRGBAColourF* colour) {
    if (context == nullptr || colour == nullptr) {
        return kOfxStatFailed;
    }
    record_of(context)->colour = *colour;
    return kOfxStatOK;
}
// The width is kept on the record as a whole, so after a draw it holds the last value set.
OfxStatus draw_set_line_width(OfxDrawContextHandle context, float width) {
    if (context == nullptr) {
        return kOfxStatFailed;
    }
    record_of(context)->line_width = width;
    return kOfxStatOK;
}
// Accepted so that the overlay carries on drawing, but the pattern is not recorded.
OfxStatus draw_set_line_stipple(OfxDrawContextHandle context, OfxDrawLineStipplePattern) {
    return context == nullptr ? kOfxStatFailed : kOfxStatOK;
}
// The points are copied because the plug-in's array need not outlive the call. A null array is
// accepted with a count of 0 and records a primitive without points; a negative count would make
// an invalid range and is refused.
OfxStatus draw_draw(OfxDrawContextHandle context, OfxDrawPrimitive primitive, const OfxPointD* points, int count) {
    if (context == nullptr || (points == nullptr && count > 0) || count < 0) {
        return kOfxStatFailed;
    }
    DrawRecord& r = *record_of(context);
    r.drawn.push_back(DrawnPrimitive{primitive, std::vector<OfxPointD>(points, points + count), r.colour});
    return kOfxStatOK;
}
// Text is acknowledged but leaves no trace in the record.
OfxStatus draw_text(OfxDrawContextHandle context, const char*, const OfxPointD*, int) {
    return context == nullptr ? kOfxStatFailed : kOfxStatOK;
}

// The functions are listed by position, so their order must follow the members of OfxDrawSuiteV1.
// TestHost::fetchSuite hands out this table's address, which stays valid for the whole run.
const OfxDrawSuiteV1 kDrawSuite = {draw_get_colour, draw_set_colour, draw_set_line_width, draw_set_line_stipple,
                                   draw_draw, draw_text};

// --- parameters holding values, with keys ------------------------------------------------

// Values by time: one value until a key is set, then linear between keys
// (whole-number kinds rounded, on/off and choices step at each key).
template <typename T>
struct Keys {
    // Read while there are no keys; once a key exists, at() ignores it.
    T value{};
    std::map<OfxTime, T> keys;
    // Mutable so that the const at() can take it. Render threads may read parameters at the same
    // time.
    mutable std::mutex lock;

    // With keys 10 at time 0 and 20 at time 10, time 2.5 gives 12.5 for doubles, 13 for integers,
    // and 10 when interpolate is false.
    T at(OfxTime t, bool interpolate) const {
        const std::lock_guard<std::mutex> hold(lock);
        if (keys.empty()) {
            return value;
        }
        // The first key at or after t. The checks that follow rule out both ends, so that
        // std::prev and the dereference below are valid.
        auto after = keys.lower_bound(t);
        // At or before the first key its value holds; there is no extrapolation.
        if (after == keys.begin()) {
            return after->second;
        }
        // After the last key its value holds. The map is not empty here, so there is a key to step
        // back to.
        if (after == keys.end()) {
            return std::prev(after)->second;
        }
        // An exact hit has to be caught before the stepping case, which would otherwise still
        // return the previous key's value at the very time of the new key.
        if (after->first == t) {
            return after->second;
        }
        auto before = std::prev(after);
        if (!interpolate) {
            return before->second;
        }
        // Here before->first < t < after->first, so the divisor is positive and f lies strictly
        // between 0 and 1.
        const double f = (t - before->first) / (after->first - before->first);
        const double v = static_cast<double>(before->second) + f * (static_cast<double>(after->second) -
                                                                    static_cast<double>(before->second));
        // lround rounds halves away from zero, where a plain cast would cut towards zero and turn
        // 12.5 into 12.
        if constexpr (std::is_integral_v<T>) {
            return static_cast<T>(std::lround(v));
        } else {
            return static_cast<T>(v);
        }
    }
    // Setting without a time makes the parameter constant again: all keys are dropped, since at()
    // would otherwise go on preferring them.
    void set(T v) {
        const std::lock_guard<std::mutex> hold(lock);
        value = v;
        keys.clear();
    }
    // A second key at the same time replaces the first. The first key also takes over from the
    // constant value at all times, not just from t on.
    void set(OfxTime t, T v) {
        const std::lock_guard<std::mutex> hold(lock);
        keys[t] = v;
    }
};

// Keeps its values in Keys, with the described default as the starting value. In-between values
// are interpolated and rounded to whole numbers.
class IntegerParam : public OH::Param::IntegerInstance {
public:
    IntegerParam(OH::Param::Descriptor& d, OH::Param::SetInstance* set) : IntegerInstance(d, set) {
        v_.value = getProperties().getIntProperty(kOfxParamPropDefault);
    }
    // Without a time this reads time 0, so for a keyed parameter it gives the value there and not
    // at the frame being rendered.
    OfxStatus get(int& v) override { return get(0, v); }
    OfxStatus get(OfxTime t, int& v) override {
        v = v_.at(t, true);
        return kOfxStatOK;
    }
    OfxStatus set(int v) override {
        v_.set(v);
        return kOfxStatOK;
    }
    OfxStatus set(OfxTime t, int v) override {
        v_.set(t, v);
        return kOfxStatOK;
    }

private:
    Keys<int> v_;
};

// Like IntegerParam, but read without interpolation: halfway between options 0 and 2 the answer
// stays 0, and option 1, which no key holds, does not appear.
class ChoiceParam : public OH::Param::ChoiceInstance {
public:
    ChoiceParam(OH::Param::Descriptor& d, OH::Param::SetInstance* set) : ChoiceInstance(d, set) {
        v_.value = getProperties().getIntProperty(kOfxParamPropDefault);
    }
    OfxStatus get(int& v) override { return get(0, v); }
    OfxStatus get(OfxTime t, int& v) override {
        v = v_.at(t, false);
        return kOfxStatOK;
    }
    OfxStatus set(int v) override {
        v_.set(v);
        return kOfxStatOK;
    }
    OfxStatus set(OfxTime t, int v) override {
        v_.set(t, v);
        return kOfxStatOK;
    }

private:
    Keys<int> v_;
};

// On/off is stored as 0 or 1 in integer keys, and any non-zero default counts as on. Values step
// at each key.
class BooleanParam : public OH::Param::BooleanInstance {
public:
    BooleanParam(OH::Param::Descriptor& d, OH::Param::SetInstance* set) : BooleanInstance(d, set) {
        v_.value = getProperties().getIntProperty(kOfxParamPropDefault) != 0;
    }
    OfxStatus get(bool& v) override { return get(0, v); }
    OfxStatus get(OfxTime t, bool& v) override {
        v = v_.at(t, false) != 0;
        return kOfxStatOK;
    }
    OfxStatus set(bool v) override {
        v_.set(v ? 1 : 0);
        return kOfxStatOK;
    }
    OfxStatus set(OfxTime t, bool v) override {
        v_.set(t, v ? 1 : 0);
        return kOfxStatOK;
    }

private:
    Keys<int> v_;
};

// Interpolates linearly between keys and does not round, so a motion test can sample it at
// fractional times.
class DoubleParam : public OH::Param::DoubleInstance {
public:
    DoubleParam(OH::Param::Descriptor& d, OH::Param::SetInstance* set) : DoubleInstance(d, set) {
        v_.value = getProperties().getDoubleProperty(kOfxParamPropDefault);
    }
    OfxStatus get(double& v) override { return get(0, v); }
    OfxStatus get(OfxTime t, double& v) override {
        v = v_.at(t, true);
        return kOfxStatOK;
    }
    OfxStatus set(double v) override {
        v_.set(v);
        return kOfxStatOK;
    }
    OfxStatus set(OfxTime t, double v) override {
        v_.set(t, v);
        return kOfxStatOK;
    }
    OfxStatus derive(OfxTime, double& v) override {
        v = 0;
        return kOfxStatOK;
    }
    // Takes the value at t1 as holding over the whole span: a value of 2 from time 0 to 5 gives
    // 10.
    OfxStatus integrate(OfxTime t1, OfxTime t2, double& v) override {
        v = v_.at(t1, true) * (t2 - t1);
        return kOfxStatOK;
    }

private:
    Keys<double> v_;
};

class Double2DParam : public OH::Param::Double2DInstance {
public:
    // The project rectangle is passed in because a normalised default can be turned into
    // coordinates only once the project is known.
    Double2DParam(OH::Param::Descriptor& d, OH::Param::SetInstance* set, const OfxRectD& project)
        : Double2DInstance(d, set) {
        double x = getProperties().getDoubleProperty(kOfxParamPropDefault, 0);
        double y = getProperties().getDoubleProperty(kOfxParamPropDefault, 1);
        // A default in fractions of the project.
        if (getProperties().getStringProperty(kOfxParamPropDefaultCoordinateSystem) == kOfxParamCoordinatesNormalised) {
            // With a project from x = 10 to 210, a default of 0.5 becomes 10 + 0.5 * 200 = 110.
            // Adding the origin matters for projects that do not start at 0.
            x = project.x1 + x * (project.x2 - project.x1);
            y = project.y1 + y * (project.y2 - project.y1);
        }
        x_.value = x;
        y_.value = y;
    }
    OfxStatus get(double& x, double& y) override { return get(0, x, y); }
    OfxStatus get(OfxTime t, double& x, double& y) override {
        x = x_.at(t, true);
        y = y_.at(t, true);
        return kOfxStatOK;
    }
    OfxStatus set(double x, double y) override {
        x_.set(x);
        y_.set(y);
        return kOfxStatOK;
    }
    OfxStatus set(OfxTime t, double x, double y) override {
        x_.set(t, x);
        y_.set(t, y);
        return kOfxStatOK;
    }

private:
    // One track per coordinate. Both setters write the two together, so their keys fall at the
    // same times.
    Keys<double> x_, y_;
};

// --- images and clips --------------------------------------------------------------------------

// An image that owns exactly the pixels of its bounds.
class TestImage : public OH::ImageEffect::Image {
public:
    // data must point into storage. Moving a vector hands over its buffer without relocating it,
    // so the pointer given to the base class stays valid after the move into storage_.
    TestImage(OH::ImageEffect::ClipInstance& clip, double scale, std::vector<uint8_t> storage, void* data,
              const OfxRectI& bounds, const OfxRectI& rod, int row_bytes)
        : Image(clip, scale, scale, data, bounds, rod, row_bytes, kOfxImageFieldNone, "qel-test-image"),
          storage_(std::move(storage)) {}

private:
    // Ties the pixels to the image's life: they go when the last reference to the image is
    // released.
    std::vector<uint8_t> storage_;
};

// Presents a test's ClipFeed to the plug-in as a host clip. It reads the feeds, render scale,
// render window and regions of interest from the instance at the time of each call, so
// TestInstance::render has to set those before the plug-in fetches images.
class TestClip : public OH::ImageEffect::ClipInstance {
public:
    TestClip(TestInstance* effect, OH::ImageEffect::ClipDescriptor* desc)
        : ClipInstance(effect, *desc), effect_(effect), name_(desc->getName()) {}
    // The clip holds its own reference to the last output image. It is still held here if nobody
    // called take_output after the render.
    ~TestClip() override {
        if (output_ != nullptr) {
            output_->releaseReference();
        }
    }

    // Looked up on every call, so a test may swap feeds between renders. Null means the clip has
    // no feed at all, which differs from a feed whose frame pointer is null.
    const ClipFeed* feed() const {
        // The output looks like the source.
        const auto it = effect_->feeds.find(isOutput() ? std::string(kOfxImageEffectSimpleSourceClipName) : name_);
        return it == effect_->feeds.end() ? nullptr : &it->second;
    }

    // The result is a reference, hence the static strings. A depth named by the feed wins over the
    // frame's real sample kind, which lets a test announce a depth that the pixels do not have.
    const std::string& getUnmappedBitDepth() const override {
        static const std::string none = kOfxBitDepthNone;
        const ClipFeed* f = feed();
        if (f == nullptr || f->frame == nullptr) {
            return none;
        }
        if (!f->depth.empty()) {
            return f->depth;
        }
        static const std::string names[3] = {kOfxBitDepthByte, kOfxBitDepthShort, kOfxBitDepthFloat};
        return names[f->frame->kind == SampleKind::UINT8 ? 0 : f->frame->kind == SampleKind::UINT16 ? 1 : 2];
    }
    // As with the depth, the feed's own name wins, here even without a frame. Otherwise three
    // channels mean RGB, and everything else, a missing feed included, is reported as RGBA.
    const std::string& getUnmappedComponents() const override {
        static const std::string rgba = kOfxImageComponentRGBA;
        static const std::string rgb = kOfxImageComponentRGB;
        const ClipFeed* f = feed();
        if (f != nullptr && !f->components.empty()) {
            return f->components;
        }
        return f != nullptr && f->frame != nullptr && f->frame->channels == 3 ? rgb : rgba;
    }
    // The output reports the source's state, because feed() maps it to the source. Without a feed
    // the answer is unpremultiplied.
    const std::string& getPremult() const override {
        static const std::string straight = kOfxImageUnPreMultiplied;
        const ClipFeed* f = feed();
        return f != nullptr ? f->premult : straight;
    }
    double getAspectRatio() const override { return 1.0; }
    double getFrameRate() const override { return 25.0; }
    void getFrameRange(double& start, double& end) const override {
        start = 0;
        end = 100;
    }
    const std::string& getFieldOrder() const override {
        static const std::string none = kOfxImageFieldNone;
        return none;
    }
    // An input counts as connected as soon as it has a feed, even one without a frame or image, so
    // a test can offer a connected clip that yields nothing.
    bool getConnected() const override { return isOutput() || feed() != nullptr; }
    double getUnmappedFrameRate() const override { return 25.0; }
    void getUnmappedFrameRange(double& start, double& end) const override { getFrameRange(start, end); }
    bool getContinuousSamples() const override { return false; }

    // Given in canonical units, independent of the render scale. Unless the feed states a full
    // size, it is worked back from the frame: 50 pixels at scale 0.5 make a width of 100. A clip
    // without a frame has an empty region.
    OfxRectD getRegionOfDefinition(OfxTime) const override {
        const ClipFeed* f = feed();
        if (f == nullptr || f->frame == nullptr) {
            return OfxRectD{0, 0, 0, 0};
        }
        const double scale = effect_->render_scale_;
        const int w = f->full_width > 0 ? f->full_width : static_cast<int>(std::lround(f->frame->width / scale));
        const int h = f->full_height > 0 ? f->full_height : static_cast<int>(std::lround(f->frame->height / scale));
        return OfxRectD{static_cast<double>(f->x0), static_cast<double>(f->y0), static_cast<double>(f->x0 + w),
                        static_cast<double>(f->y0 + h)};
    }

    // The frame's pixel rectangle at the render scale.
    OfxRectI frame_rect() const {
        // The feed and its frame must exist; neither is checked here. The size is the frame's own
        // and not the feed's full size. The origin rounds down, so x0 = -5 at scale 0.5 starts at
        // pixel -3.
        const ClipFeed* f = feed();
        const double s = effect_->render_scale_;
        const int x1 = static_cast<int>(std::floor(f->x0 * s));
        const int y1 = static_cast<int>(std::floor(f->y0 * s));
        return OfxRectI{x1, y1, x1 + f->frame->width, y1 + f->frame->height};
    }

    // Builds a new image on each call. Inputs get a copy of the frame's pixels, the output a
    // zeroed buffer to render into. Null tells the plug-in that there is no image at this time.
    OH::ImageEffect::Image* getImage(OfxTime, const OfxRectD* optional_bounds) override {
        const ClipFeed* f = feed();
        if (f == nullptr || f->frame == nullptr || f->no_image) {
            return nullptr;
        }
        const double s = effect_->render_scale_;
        const OfxRectI rod = frame_rect();
        OfxRectI bounds = rod;
        // The output covers exactly the render window and is not clipped to the source's
        // rectangle.
        if (isOutput()) {
            bounds = effect_->render_window;
        } else {
            // What the plug-in asked for, or the bounds given.
            OfxRectD want{};
            bool have = false;
            // Explicit bounds come first, then the region the plug-in asked for in this render;
            // with neither, the whole frame is handed out.
            if (optional_bounds != nullptr) {
                want = *optional_bounds;
                have = true;
            } else if (const auto r = effect_->rois.find(name_); r != effect_->rois.end()) {
                want = r->second;
                have = true;
            }
            if (have) {
                // Rounds outwards so that partly covered pixels are included: 3..8 at scale 0.5 is
                // 1.5..4 and becomes 1..4.
                bounds = OfxRectI{static_cast<int>(std::floor(want.x1 * s)), static_cast<int>(std::floor(want.y1 * s)),
                                  static_cast<int>(std::ceil(want.x2 * s)), static_cast<int>(std::ceil(want.y2 * s))};
            }
            // Clipping keeps the copy below inside the frame's rows. A request that misses the
            // frame comes out inverted here, and the width and height below turn that into 0.
            bounds = OfxRectI{std::max(bounds.x1, rod.x1), std::max(bounds.y1, rod.y1), std::min(bounds.x2, rod.x2),
                              std::min(bounds.y2, rod.y2)};
        }
        const int w = std::max(0, bounds.x2 - bounds.x1);
        const int h = std::max(0, bounds.y2 - bounds.y1);
        const size_t pixel = f->frame->pixel_bytes();
        const size_t row = pixel * static_cast<size_t>(w);
        // The vector is zero-filled, so output pixels the plug-in leaves alone read as 0. At least
        // one byte is allocated even for an empty image.
        std::vector<uint8_t> storage(std::max<size_t>(1, row * static_cast<size_t>(h)));
        // Bottom row first (row bytes positive), or top row first (negative).
        uint8_t* data = storage.data();
        int row_bytes = static_cast<int>(row);
        // With 3 rows of 16 bytes, data points at byte 32 and the step is -16, so row 0 of the
        // image lies last in memory. Without the h > 0 test, h - 1 would wrap to a huge offset.
        if (f->negative_rows && h > 0) {
            data = storage.data() + row * static_cast<size_t>(h - 1);
            row_bytes = -row_bytes;
        }
        if (!isOutput()) {
            for (int y = bounds.y1; y < bounds.y2; ++y) {
                // Image rows count upwards from rod.y1. For a rectangle from 0 to 4, image row 0
                // comes from frame row 3, the bottom one.
                const int frame_row = rod.y2 - 1 - y;  // the test's rows count from the top
                const uint8_t* from = f->frame->bytes.data() + static_cast<size_t>(frame_row) * f->frame->row_bytes() +
                                      static_cast<size_t>(bounds.x1 - rod.x1) * pixel;
                // The signed offset is what makes one loop serve both row orders; in an unsigned
                // type a negative row_bytes would wrap.
                std::memcpy(data + static_cast<std::ptrdiff_t>(y - bounds.y1) * row_bytes, from, row);
            }
        }
        // An empty image carries a null data pointer, which take_output also checks for. From here
        // the image owns the storage.
        auto* image = new TestImage(*this, s, std::move(storage), w > 0 && h > 0 ? data : nullptr, bounds, rod, row_bytes);
        // What a host that does not map the clip's components or depth hands out.
        if (!f->components.empty()) {
            // Has to follow construction, so that it replaces what the base class filled in from
            // the clip. Just the label changes: the bytes keep the frame's layout.
            image->setStringProperty(kOfxImageEffectPropComponents, f->components);
        }
        if (!f->depth.empty()) {
            image->setStringProperty(kOfxImageEffectPropPixelDepth, f->depth);
        }
        if (isOutput()) {
            // The plug-in may fetch the output more than once in a render; the clip keeps the
            // latest and gives up its hold on the one before.
            if (output_ != nullptr) {
                output_->releaseReference();
            }
            output_ = image;
            // A new image starts with one reference, which belongs to the plug-in. This second one
            // is the clip's, so the pixels are still there for take_output after the plug-in has
            // released its own.
            image->addReference();
        }
        return image;
    }

    // The last output image, top row first, or an empty frame.
    Frame take_output() {
        // Call it after the render and before the source feed changes, because the frame's kind
        // and channels are taken from that feed.
        Frame out;
        if (output_ == nullptr) {
            return out;
        }
        const ClipFeed* f = feed();
        const OfxRectI b = output_->getBounds();
        out = make_frame(f->frame->kind, f->frame->channels, b.x2 - b.x1, b.y2 - b.y1);
        auto* data = static_cast<uint8_t*>(output_->getPointerProperty(kOfxImagePropData));
        const int row_bytes = output_->getIntProperty(kOfxImagePropRowBytes);
        for (int y = 0; y < out.height && data != nullptr; ++y) {
            // Flips the rows back to top first: with a height of 4, output row 0 reads image row
            // 3. row_bytes carries its sign, so both memory orders work.
            std::memcpy(out.bytes.data() + static_cast<size_t>(y) * out.row_bytes(),
                        data + static_cast<std::ptrdiff_t>(out.height - 1 - y) * row_bytes, out.row_bytes());
        }
        // Gives up the clip's reference, so a second call returns an empty frame and the next
        // render cannot pick up an old image.
        output_->releaseReference();
        output_ = nullptr;
        return out;
    }

private:
    // Not owned; the instance outlives its clips.
    TestInstance* effect_;
    std::string name_;
    // Null, or an image on which this clip holds one counted reference.
    TestImage* output_ = nullptr;
};

// An overlay on an imaginary view in which one pixel is one canonical unit. Drawing goes into a
// DrawRecord instead of a window.
class TestOverlay : public OH::ImageEffect::OverlayInteract {
public:
    explicit TestOverlay(OH::ImageEffect::Instance& effect) : OverlayInteract(effect) {
        static const OH::Property::PropSpec context = {kOfxInteractPropDrawContext, OH::Property::ePointer, 1, false,
                                                        nullptr};
        // The draw context is added to the action's arguments here, so that draw_into has a
        // property in which to pass the record.
        _argProperties.createProperty(context);
    }
#ifdef kOfxInteractPropViewportSize  // HostSupport still asks for it when ofxOld.h is in
    void getViewportSize(double& w, double& h) const override { w = h = 1000.0; }
#endif
    void getPixelScale(double& x, double& y) const override { x = y = 1.0; }
    void getBackgroundColour(double& r, double& g, double& b) const override { r = g = b = 0; }
    bool getSuggestedColour(double&, double&, double&) const override { return false; }
    OfxStatus swapBuffers() override { return kOfxStatOK; }
    // There is no window to refresh, so the request is simply accepted; drawing happens when a
    // test calls draw_overlay.
    OfxStatus redraw() override { return kOfxStatOK; }

    // Passes the record's address as the draw context. The plug-in hands it back to the Draw Suite
    // functions, where record_of casts it to a DrawRecord again.
    OfxStatus draw_into(OfxTime time, DrawRecord& record) {
        const OfxPointD scale{1, 1};
        initArgProp(time, scale);
        _argProperties.setPointerProperty(kOfxInteractPropDrawContext, &record);
        const OfxStatus st = callEntry(kOfxInteractActionDraw, &_argProperties);
        // The record belongs to the caller and may be gone after this call, so its address must
        // not stay in the arguments that later actions reuse.
        _argProperties.setPointerProperty(kOfxInteractPropDrawContext, nullptr);
        return st;
    }
};

}  // namespace

// --- the host --------------------------------------------------------------------------------------

TestHost::TestHost() {
    _properties.setStringProperty(kOfxPropName, "com.qel.OfxTestHost");
    _properties.setStringProperty(kOfxPropLabel, "Qel OpenFX test host");
    // The last argument is the index within a property of several values: 1 and 5 together
    // announce API version 1.5.
    _properties.setIntProperty(kOfxPropAPIVersion, 1, 0);
    _properties.setIntProperty(kOfxPropAPIVersion, 5, 1);
    _properties.setIntProperty(kOfxImageEffectHostPropIsBackground, 0);
    _properties.setIntProperty(kOfxImageEffectPropSupportsOverlays, 1);
    _properties.setIntProperty(kOfxImageEffectPropSupportsMultiResolution, 0);
    _properties.setIntProperty(kOfxImageEffectPropSupportsTiles, 0);
    _properties.setIntProperty(kOfxImageEffectPropTemporalClipAccess, 0);
    _properties.setStringProperty(kOfxImageEffectPropSupportedComponents, kOfxImageComponentRGBA, 0);
    _properties.setStringProperty(kOfxImageEffectPropSupportedComponents, kOfxImageComponentRGB, 1);
    _properties.setStringProperty(kOfxImageEffectPropSupportedContexts, kOfxImageEffectContextFilter, 0);
    _properties.setStringProperty(kOfxImageEffectPropSupportedContexts, kOfxImageEffectContextGeneral, 1);
    _properties.setIntProperty(kOfxImageEffectPropSupportsMultipleClipDepths, 0);
    _properties.setIntProperty(kOfxImageEffectPropSupportsMultipleClipPARs, 0);
    _properties.setIntProperty(kOfxImageEffectPropSetableFrameRate, 0);
    _properties.setIntProperty(kOfxImageEffectPropSetableFielding, 0);
    _properties.setIntProperty(kOfxParamHostPropSupportsCustomInteract, 0);
    _properties.setIntProperty(kOfxParamHostPropSupportsStringAnimation, 0);
    // Choices and on/off values may have keys here, which ChoiceParam and BooleanParam back up
    // with stepped values.
    _properties.setIntProperty(kOfxParamHostPropSupportsChoiceAnimation, 1);
    _properties.setIntProperty(kOfxParamHostPropSupportsBooleanAnimation, 1);
    _properties.setIntProperty(kOfxParamHostPropSupportsCustomAnimation, 0);
    _properties.setIntProperty(kOfxParamHostPropMaxParameters, -1);
    _properties.setIntProperty(kOfxParamHostPropMaxPages, 0);
    _properties.setIntProperty(kOfxParamHostPropPageRowColumnCount, 0, 0);
    _properties.setIntProperty(kOfxParamHostPropPageRowColumnCount, 0, 1);
}

// HostSupport calls this from the plug-in's createInstance, so each instance is a TestInstance and
// make_instance can cast it back. The caller takes ownership.
OH::ImageEffect::Instance* TestHost::newInstance(void*, OH::ImageEffect::ImageEffectPlugin* plugin,
                                                 OH::ImageEffect::Descriptor& desc, const std::string& context) {
    return new TestInstance(plugin, desc, context);
}
OH::ImageEffect::Descriptor* TestHost::makeDescriptor(OH::ImageEffect::ImageEffectPlugin* plugin) {
    return new OH::ImageEffect::Descriptor(plugin);
}
OH::ImageEffect::Descriptor* TestHost::makeDescriptor(const OH::ImageEffect::Descriptor& root,
                                                      OH::ImageEffect::ImageEffectPlugin* plugin) {
    return new OH::ImageEffect::Descriptor(root, plugin);
}
OH::ImageEffect::Descriptor* TestHost::makeDescriptor(const std::string& bundle_path,
                                                      OH::ImageEffect::ImageEffectPlugin* plugin) {
    return new OH::ImageEffect::Descriptor(bundle_path, plugin);
}
// Messages are collected as "type: text" instead of being shown, so that tests can look at them
// afterwards. A null type leaves the part before the colon empty.
OfxStatus TestHost::vmessage(const char* type, const char*, const char* format, va_list args) {
    host_messages.push_back(std::string(type != nullptr ? type : "") + ": " + format_text(format, args));
    return kOfxStatOK;
}
OfxStatus TestHost::setPersistentMessage(const char* type, const char* id, const char* format, va_list args) {
    return vmessage(type, id, format, args);
}
// The collected messages stay, so a test can still see one that the plug-in has since cleared.
OfxStatus TestHost::clearPersistentMessage() { return kOfxStatOK; }

// Runs func n times, each on a new thread, while the calling thread just waits. The threads are
// not limited to the number of processors, and n = 0 is treated as 1.
OfxStatus TestHost::multiThread(OfxThreadFunctionV1 func, unsigned int n, void* arg) {
    if (func == nullptr) {
        return kOfxStatFailed;
    }
    n = std::max(1u, n);
    std::vector<std::thread> threads;
    for (unsigned int i = 0; i < n; ++i) {
        // Captured by value, because i changes as the loop goes on. The thread's index is set
        // before func runs, since the plug-in may ask for it from inside.
        threads.emplace_back([=] {
            t_thread_index = i;
            t_spawned = true;
            func(i, n, arg);
        });
    }
    // All threads finish before the return, so arg may point to something on the caller's stack.
    for (std::thread& t : threads) {
        t.join();
    }
    return kOfxStatOK;
}
// hardware_concurrency may return 0 when the number is unknown, so at least 1 is reported.
OfxStatus TestHost::multiThreadNumCPUS(unsigned int* n) const {
    *n = std::max(1u, std::thread::hardware_concurrency());
    return kOfxStatOK;
}
// A thread that multiThread did not start gets index 0, as the main thread does.
OfxStatus TestHost::multiThreadIndex(unsigned int* index) const {
    *index = t_spawned ? t_thread_index : 0;
    return kOfxStatOK;
}
int TestHost::multiThreadIsSpawnedThread() const { return t_spawned ? 1 : 0; }
// The mutex is recursive, so a thread may lock it again while holding it. With lock_count = 2 it
// starts out held twice by the calling thread, which must unlock it twice before another can
// enter.
OfxStatus TestHost::mutexCreate(OfxMutexHandle* mutex, int lock_count) {
    auto* m = new std::recursive_mutex;
    for (int i = 0; i < lock_count; ++i) {
        m->lock();
    }
    *mutex = reinterpret_cast<OfxMutexHandle>(m);
    return kOfxStatOK;
}
// Frees what mutexCreate allocated. No thread may hold the mutex at this point or use the handle
// later.
OfxStatus TestHost::mutexDestroy(const OfxMutexHandle mutex) {
    delete reinterpret_cast<std::recursive_mutex*>(mutex);
    return kOfxStatOK;
}
OfxStatus TestHost::mutexLock(const OfxMutexHandle mutex) {
    reinterpret_cast<std::recursive_mutex*>(mutex)->lock();
    return kOfxStatOK;
}
OfxStatus TestHost::mutexUnLock(const OfxMutexHandle mutex) {
    reinterpret_cast<std::recursive_mutex*>(mutex)->unlock();
    return kOfxStatOK;
}
// Does not wait. Failure normally means that another thread holds the mutex; the holder itself
// succeeds and then owes one more unlock.
OfxStatus TestHost::mutexTryLock(const OfxMutexHandle mutex) {
    return reinterpret_cast<std::recursive_mutex*>(mutex)->try_lock() ? kOfxStatOK : kOfxStatFailed;
}

// The Draw Suite is answered here, in version 1 alone, so that drawing reaches the recorder. All
// other names go on to HostSupport.
const void* TestHost::fetchSuite(const char* name, int version) {
    if (std::strcmp(name, kOfxDrawSuite) == 0) {
        return version == 1 ? &kDrawSuite : nullptr;
    }
    return OH::ImageEffect::Host::fetchSuite(name, version);
}

// Built on first use and shared by all tests. plugin_cache calls it while building its own object,
// so the host exists before any plug-in is loaded.
TestHost& test_host() {
    static TestHost host;
    return host;
}

// The scan runs once, on the first call. Both the cache and what it refers to are kept until the
// process ends.
OH::ImageEffect::PluginCache& plugin_cache() {
    static OH::ImageEffect::PluginCache* cache = [] {
        OH::PluginCache* plugins = OH::PluginCache::getPluginCache();
        plugins->setCacheVersion("qelOfxTestsV1");
        auto* effects = new OH::ImageEffect::PluginCache(test_host());
        // Registration must come before the scan: the scan passes each plug-in it finds to the
        // handlers registered by then, and image effects would otherwise be skipped.
        effects->registerInCache(*plugins);
        plugins->scanPluginFiles();
        return effects;
    }();
    return *cache;
}

// The project size of the instance being made (its parameters' defaults
// follow it).
thread_local OfxRectD t_project{0, 0, 64, 64};

// --- instances ---------------------------------------------------------------------------------------

TestInstance::TestInstance(OH::ImageEffect::ImageEffectPlugin* plugin, OH::ImageEffect::Descriptor& desc,
                           const std::string& context)
    : Instance(plugin, desc, context, false), project_x(t_project.x1), project_y(t_project.y1),
      project_width(t_project.x2 - t_project.x1), project_height(t_project.y2 - t_project.y1) {}

// The overlay refers to this instance, so it is destroyed first, while the members and the base
// class are still whole.
TestInstance::~TestInstance() {
    overlay_.reset();
}

const std::string& TestInstance::getDefaultOutputFielding() const {
    static const std::string none = kOfxImageFieldNone;
    return none;
}

// Each described clip, the output included, becomes a TestClip; render and identity rely on this
// when they cast what getClip returns.
OH::ImageEffect::ClipInstance* TestInstance::newClipInstance(OH::ImageEffect::Instance*,
                                                             OH::ImageEffect::ClipDescriptor* descriptor, int) {
    return new TestClip(this, descriptor);
}

// Locked because the plug-in may send messages from several render threads at once.
OfxStatus TestInstance::vmessage(const char* type, const char*, const char* format, va_list args) {
    const std::lock_guard<std::mutex> hold(message_lock_);
    messages_.push_back(std::string(type != nullptr ? type : "") + ": " + format_text(format, args));
    return kOfxStatOK;
}
OfxStatus TestInstance::setPersistentMessage(const char* type, const char* id, const char* format, va_list args) {
    return vmessage(type, id, format, args);
}
OfxStatus TestInstance::clearPersistentMessage() { return kOfxStatOK; }

// Returns a copy made under the lock, so the caller can go through it while more messages arrive.
std::vector<std::string> TestInstance::messages() const {
    const std::lock_guard<std::mutex> hold(message_lock_);
    return messages_;
}

void TestInstance::getProjectSize(double& x, double& y) const {
    x = project_width;
    y = project_height;
}
void TestInstance::getProjectOffset(double& x, double& y) const {
    x = project_x;
    y = project_y;
}
void TestInstance::getProjectExtent(double& x, double& y) const { getProjectSize(x, y); }

// Picks the class by the described type. Types with values get storage that can hold keys, while
// groups and pages just give structure; any other type yields null.
OH::Param::Instance* TestInstance::newParam(const std::string&, OH::Param::Descriptor& d) {
    const std::string& type = d.getType();
    if (type == kOfxParamTypeInteger) return new IntegerParam(d, this);
    if (type == kOfxParamTypeDouble) return new DoubleParam(d, this);
    if (type == kOfxParamTypeBoolean) return new BooleanParam(d, this);
    if (type == kOfxParamTypeChoice) return new ChoiceParam(d, this);
    if (type == kOfxParamTypeDouble2D) return new Double2DParam(d, this, OfxRectD{project_x, project_y, project_x + project_width,
                                                                                   project_y + project_height});
    if (type == kOfxParamTypeGroup) return new OH::Param::GroupInstance(d, this);
    if (type == kOfxParamTypePage) return new OH::Param::PageInstance(d, this);
    return nullptr;
}

// The instance keeps ownership. An unknown name gives null, which the setters pass straight to
// dynamic_cast and so need no check of their own.
OH::Param::Instance* TestInstance::param(const std::string& name) const {
    const auto& ps = getParams();
    const auto it = ps.find(name);
    return it == ps.end() ? nullptr : it->second;
}

// Reports an edit as a user's, at time 0, with the begin and end calls OpenFX wants around it. A
// default reply means that the plug-in had nothing to do, and counts as success.
OfxStatus TestInstance::changed(const std::string& name) {
    beginInstanceChangedAction(kOfxChangeUserEdited);
    const OfxStatus st = paramInstanceChangedAction(name, kOfxChangeUserEdited, 0, OfxPointD{1, 1});
    endInstanceChangedAction(kOfxChangeUserEdited);
    return st == kOfxStatReplyDefault ? kOfxStatOK : st;
}

// Serves integers, choices and on/off values by trying each in turn. A null or differently typed
// parameter matches none of them and leaves kOfxStatErrUnknown. The plug-in hears of the change
// after the value is stored, so it reads the new one.
OfxStatus TestInstance::set_int(const std::string& name, int v) {
    OH::Param::Instance* p = param(name);
    OfxStatus st = kOfxStatErrUnknown;
    if (auto* i = dynamic_cast<OH::Param::IntegerInstance*>(p)) st = i->set(v);
    else if (auto* c = dynamic_cast<OH::Param::ChoiceInstance*>(p)) st = c->set(v);
    else if (auto* b = dynamic_cast<OH::Param::BooleanInstance*>(p)) st = b->set(v != 0);
    return st == kOfxStatOK ? changed(name) : st;
}

// Removes any keys the parameter had, through Keys::set, and then tells the plug-in.
OfxStatus TestInstance::set_double(const std::string& name, double v) {
    auto* d = dynamic_cast<OH::Param::DoubleInstance*>(param(name));
    if (d == nullptr) {
        return kOfxStatErrUnknown;
    }
    const OfxStatus st = d->set(v);
    return st == kOfxStatOK ? changed(name) : st;
}

// For tests that do not know the parameter's kind. For the others the number is rounded, 2.6 to 3;
// an unknown name also ends up in set_int and gets its error.
OfxStatus TestInstance::set_number(const std::string& name, double v) {
    if (dynamic_cast<OH::Param::DoubleInstance*>(param(name)) != nullptr) {
        return set_double(name, v);
    }
    return set_int(name, static_cast<int>(std::lround(v)));
}

// Sets both coordinates before the single change action, so the plug-in sees the finished point.
OfxStatus TestInstance::set_xy(const std::string& name, double x, double y) {
    auto* d = dynamic_cast<OH::Param::Double2DInstance*>(param(name));
    if (d == nullptr) {
        return kOfxStatErrUnknown;
    }
    const OfxStatus st = d->set(x, y);
    return st == kOfxStatOK ? changed(name) : st;
}

// Adds a key without a change action: the plug-in learns of the value when it next reads the
// parameter.
OfxStatus TestInstance::key_double(const std::string& name, OfxTime t, double v) {
    auto* d = dynamic_cast<OH::Param::DoubleInstance*>(param(name));
    return d == nullptr ? kOfxStatErrUnknown : d->set(t, v);
}

// For integer parameters alone; unlike set_int, it answers kOfxStatErrUnknown for choices and
// on/off values.
OfxStatus TestInstance::key_int(const std::string& name, OfxTime t, int v) {
    auto* d = dynamic_cast<OH::Param::IntegerInstance*>(param(name));
    return d == nullptr ? kOfxStatErrUnknown : d->set(t, v);
}

// Plays a host's full sequence for one frame: preferences, regions, then begin, render and end.
// The window is in pixels at the render scale. Without a source frame it fails before any action
// is sent.
RenderResult TestInstance::render(OfxTime time, double scale, const OfxRectI* window) {
    RenderResult result;
    // Must be set first: the clips read it for their regions, pixel rectangles and images.
    render_scale_ = scale;
    auto* source = dynamic_cast<TestClip*>(getClip(kOfxImageEffectSimpleSourceClipName));
    auto* output = dynamic_cast<TestClip*>(getClip(kOfxImageEffectOutputClipName));
    const ClipFeed* feed = source != nullptr ? source->feed() : nullptr;
    if (feed == nullptr || feed->frame == nullptr) {
        result.status = kOfxStatFailed;
        return result;
    }
    getClipPreferences();
    const OfxPointD render_scale{scale, scale};
    OfxRectD rod{};
    if (getRegionOfDefinitionAction(time, render_scale, rod) != kOfxStatOK) {
        rod = source->getRegionOfDefinition(time);
    }
    // Without a window the whole source frame is rendered. TestClip::getImage takes the output's
    // bounds from here, so this has to be in place before the render action.
    render_window = window != nullptr ? *window : source->frame_rect();
    std::map<OH::ImageEffect::ClipInstance*, OfxRectD> asked;
    // The region question is asked in canonical units, so the pixel window is divided by the
    // scale: 0..50 at 0.5 becomes 0..100.
    const OfxRectD whole{render_window.x1 / scale, render_window.y1 / scale, render_window.x2 / scale,
                         render_window.y2 / scale};
    // Regions left from an earlier render would crop this one's input images.
    rois.clear();
    getRegionOfInterestAction(time, render_scale, whole, asked);
    for (const auto& [clip, roi] : asked) {
        // Stored by clip name, the key under which TestClip::getImage looks them up.
        rois[clip->getName()] = roi;
    }
    beginRenderAction(time, time, 1, false, render_scale, false, false);
    // The result carries this action's status; the replies to begin and end are not kept.
    result.status = renderAction(time, kOfxImageFieldNone, render_window, render_scale, false, false, false);
    endRenderAction(time, time, 1, false, render_scale, false, false);
    if (output != nullptr) {
        // Taken whatever the status, which also clears the clip for the next render. If the
        // plug-in never fetched the output image, the frame is empty.
        result.output = output->take_output();
    }
    return result;
}

// Returns the name of the clip the plug-in would pass through, or an empty string if it wants to
// render. The source needs a feed with a frame, because frame_rect reads it unchecked.
std::string TestInstance::identity(OfxTime time, double scale) {
    render_scale_ = scale;
    getClipPreferences();
    auto* source = dynamic_cast<TestClip*>(getClip(kOfxImageEffectSimpleSourceClipName));
    std::string clip;
    // A copy, because the action takes the time by reference and may change it.
    OfxTime t = time;
    const OfxRectI window = source->frame_rect();
    if (isIdentityAction(t, kOfxImageFieldNone, window, OfxPointD{scale, scale}, clip) != kOfxStatOK) {
        return {};
    }
    return clip;
}

// Makes the overlay on first use and keeps it, so that pen and draw calls share one interact and
// its state between calls.
OfxStatus TestInstance::make_overlay() {
    if (overlay_ == nullptr) {
        // A plug-in without a described overlay stops here, before anything is created.
        if (getOverlayDescriptor().getState() != OH::Interact::eDescribed) {
            return kOfxStatErrMissingHostFeature;
        }
        overlay_ = std::make_unique<TestOverlay>(*this);
        if (const OfxStatus st = overlay_->createInstanceAction(); st != kOfxStatOK && st != kOfxStatReplyDefault) {
            // Dropped when the plug-in refuses, so that the next call tries again instead of using
            // an overlay that was not set up.
            overlay_.reset();
            return st;
        }
    }
    return kOfxStatOK;
}

OfxStatus TestInstance::draw_overlay(OfxTime time, DrawRecord& record) {
    if (const OfxStatus st = make_overlay(); st != kOfxStatOK) {
        return st;
    }
    // make_overlay puts a TestOverlay here, which is what makes the static cast valid.
    return static_cast<TestOverlay*>(overlay_.get())->draw_into(time, record);
}

OfxStatus TestInstance::pen(const char* action, OfxTime time, OfxPointD position) {
    if (const OfxStatus st = make_overlay(); st != kOfxStatOK) {
        return st;
    }
    const OfxPointD scale{1, 1};
    const OfxPointI viewport{static_cast<int>(position.x), static_cast<int>(position.y)};
    if (std::strcmp(action, kOfxInteractActionPenDown) == 0) {
        return overlay_->penDownAction(time, scale, position, viewport, 1.0);
    }
    if (std::strcmp(action, kOfxInteractActionPenMotion) == 0) {
        return overlay_->penMotionAction(time, scale, position, viewport, 1.0);
    }
    return overlay_->penUpAction(time, scale, position, viewport, 1.0);
}

std::unique_ptr<TestInstance> make_instance(const std::string& plugin_id, const std::string& context,
                                            double project_width, double project_height, double project_x,
                                            double project_y) {
    // Must come before createInstance: the TestInstance constructor reads its project from here,
    // and the defaults of its parameters follow. The variable is per thread, so both steps have to
    // run on the same one.
    t_project = OfxRectD{project_x, project_y, project_x + project_width, project_y + project_height};
    OH::ImageEffect::ImageEffectPlugin* plugin = plugin_cache().getPluginById(plugin_id);
    if (plugin == nullptr) {
        return nullptr;
    }
    // The cast passes a null from createInstance through, so one test covers both failures.
    std::unique_ptr<TestInstance> instance(dynamic_cast<TestInstance*>(plugin->createInstance(context, nullptr)));
    if (instance == nullptr) {
        return nullptr;
    }
    const OfxStatus st = instance->createInstanceAction();
    // A default reply means that the plug-in does not handle the action, which is no error. On a
    // real failure the unique_ptr destroys the instance on the way out.
    if (st != kOfxStatOK && st != kOfxStatReplyDefault) {
        return nullptr;
    }
    return instance;
}

}  // namespace ofxtest
