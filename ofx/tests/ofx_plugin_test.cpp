// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// The OpenFX bundle loaded, described, instantiated and rendered by a host
// built on OpenFX's HostSupport library (ofx/tests/ofx_test_host.h), from the
// build folder as OFX_PLUGIN_PATH. Renders are compared with qel-render on
// files of the same samples, byte for byte.
#include <gtest/gtest.h>

#include <unistd.h>

#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "embed/effect_session.h"
#include "host/effect_info.h"
#include "host/entry_point.h"
#include "ofx/ofx_params.h"
#include "ofx/tests/ofx_test_frames.h"
#include "ofx/tests/ofx_test_host.h"
#include "ofxInteract.h"

namespace {

namespace OH = OFX::Host;
using ofxtest::ClipFeed;
using ofxtest::Frame;
using ofxtest::TestInstance;
using ofxtest::make_image;
using ofxtest::make_noise;
using ofxtest::sample_value;
using ofxtest::set_sample;

// Tests the plug-in bundle end to end through an OpenFX host: description, parameters, pixels,
// error messages and the overlay. Expected parameters come from an EffectSession run on the
// effect's own entry point, and expected pixels from running qel-render as a child process on
// image files. A typical render test makes a Frame, feeds it to a clip of a fresh instance, sets
// values with apply, renders, and compares with first_difference. OFX_PLUGIN_PATH has to be set
// before the plug-in cache is first used, which the global test environment takes care of.
constexpr const char* kId = "com.qel.RadialBlur";

// The tests' host looks for plug-ins on OFX_PLUGIN_PATH: the build folder,
// or the folder QEL_OFX_TEST_PLUGIN_DIR names (an installed tree; a folder
// that does not exist leaves only the system's /usr/OFX/Plugins).
struct PluginPath : ::testing::Environment {
    // Runs after static initialisation and before the first test, so the path is in place when a
    // test first asks for the plug-in cache. A value already in the environment is overwritten.
    void SetUp() override {
        const char* dir = std::getenv("QEL_OFX_TEST_PLUGIN_DIR");
        setenv("OFX_PLUGIN_PATH", dir != nullptr ? dir : QEL_OFX_PLUGIN_DIR, 1);
    }
};
// The initialiser of this constant does the registration before main runs. GoogleTest takes
// ownership of the environment, so it must not be deleted here.
const auto* const kPluginPath = ::testing::AddGlobalTestEnvironment(new PluginPath);

const ParamTable& declared() {
    // Built once, on first use. The session ends with the lambda, so the table is returned by
    // value and outlives it.
    static const ParamTable table = [] {
        EffectSession s(entryPointFunc);
        // EXPECT rather than ASSERT, because an ASSERT can only be used in a function that returns
        // void.
        EXPECT_EQ(s.start(FrameShape{64, 64}), PF_Err_NONE);
        return s.params();
    }();
    return table;
}

const std::vector<OfxParamSpec>& specs() {
    // Kept for the whole run, so the references that spec() hands out stay valid.
    static const std::vector<OfxParamSpec> s = derive_ofx_params(declared());
    return s;
}

const OfxParamSpec& spec(const std::string& name) {
    for (const OfxParamSpec& s : specs()) {
        if (s.name == name) {
            return s;
        }
    }
    // A misspelt name throws, which GoogleTest reports as a failure of the running test, rather
    // than yielding some other parameter.
    throw std::runtime_error("no parameter " + name);
}

// A folder of its own for the files of one test, removed with everything in it.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        // mkdtemp replaces the six X characters in place, so it needs a writable string, and the
        // finished name is read back from that same string.
        std::string t = (std::filesystem::temp_directory_path() / "qel-ofx-XXXXXX").string();
        if (mkdtemp(t.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path = t;
    }
    ~TempDir() {
        std::error_code ec;
        // The error_code overload does not throw on a failed removal; an exception leaving a
        // destructor would end the test program.
        std::filesystem::remove_all(path, ec);
    }
};

OIIO::TypeDesc oiio_type(SampleKind kind) {
    // Any kind other than the two integer ones is taken as float.
    return kind == SampleKind::UINT8 ? OIIO::TypeDesc::UINT8
                                     : kind == SampleKind::UINT16 ? OIIO::TypeDesc::UINT16 : OIIO::TypeDesc::FLOAT;
}

// PNG holds integer samples of at most 16 bits, so float frames go to TIFF.
std::string suffix(SampleKind kind) { return kind == SampleKind::FLOAT ? ".tif" : ".png"; }

// Files carry the samples unchanged both ways (straight alpha).
void write_image(const std::filesystem::path& path, const Frame& f) {
    OIIO::ImageSpec spec(f.width, f.height, f.channels, oiio_type(f.kind));
    // Marks the fourth channel as straight alpha. Without the mark OpenImageIO takes the colour as
    // premultiplied and would convert it on writing. Frames of three channels have no alpha to
    // mark.
    if (f.channels == 4) {
        spec.alpha_channel = 3;
        spec.attribute("oiio:UnassociatedAlpha", 1);
    }
    auto out = OIIO::ImageOutput::create(path.string());
    // An ASSERT here leaves only this helper; the caller goes on, and the lost file then shows up
    // as a failure of qel-render.
    ASSERT_TRUE(out && out->open(path.string(), spec)) << OIIO::geterror();
    ASSERT_TRUE(out->write_image(oiio_type(f.kind), f.bytes.data()));
    out->close();
}

Frame read_image(const std::filesystem::path& path, SampleKind kind) {
    OIIO::ImageSpec config;
    // Asks the reader to hand over straight alpha as stored; by default it multiplies the colour
    // by alpha, which would change the bytes compared.
    config.attribute("oiio:UnassociatedAlpha", 1);
    auto in = OIIO::ImageInput::open(path.string(), &config);
    EXPECT_TRUE(in) << OIIO::geterror();
    if (!in) {
        // The failure is already recorded, so the caller gets an empty frame instead of reading
        // through a null pointer.
        return {};
    }
    const OIIO::ImageSpec& spec = in->spec();
    // Takes size and channel count from the file and not from what the test expects, so a wrong
    // output size is reported by first_difference as a shape mismatch.
    Frame f = ofxtest::make_frame(kind, spec.nchannels, spec.width, spec.height);
    EXPECT_TRUE(in->read_image(0, 0, 0, spec.nchannels, oiio_type(kind), f.bytes.data()));
    in->close();
    return f;
}

// A setting as qel-render's option takes it: "rotation", "on", "40".
using Settings = std::vector<std::pair<std::string, std::string>>;

// qel-render's output for the image with the settings (and --center x,y in
// pixels from the top left when given).
Frame qel_render(const Frame& image, const Settings& settings, const Frame* noise = nullptr, int downsample = 1) {
    // The environment variable wins over the path compiled in, so that an installed program can be
    // tested too.
    const std::string program = std::getenv("QEL_RENDER") != nullptr ? std::getenv("QEL_RENDER") : QEL_RENDER_PATH;
    if (program.empty()) {
        ADD_FAILURE() << "no qel-render";
        return {};
    }
    // Holds input, output and log until the function returns; the result is read into memory
    // before the folder is removed.
    TempDir dir;
    const auto in = dir.path / ("in" + suffix(image.kind));
    const auto out = dir.path / ("out" + suffix(image.kind));
    write_image(in, image);
    std::string command = "'" + program + "'";
    for (const auto& [name, value] : settings) {
        std::string option = name;
        // Parameter names use underscores and options use hyphens: {"outer_strength", "60"}
        // becomes '--outer-strength=60'.
        std::replace(option.begin(), option.end(), '_', '-');
        command += " '--" + option + "=" + value + "'";
    }
    if (noise != nullptr) {
        const auto layer = dir.path / ("noise" + suffix(noise->kind));
        write_image(layer, *noise);
        command += " '--noise-layer=" + layer.string() + "'";
    }
    // Left out for a full-size render, so that the program then runs with its own default.
    if (downsample > 1) {
        command += " --downsample=" + std::to_string(downsample);
    }
    // Both output streams go to a log in the folder, which is quoted in the failure message if the
    // program exits with an error.
    command += " '" + in.string() + "' '" + out.string() + "' > '" + (dir.path / "log").string() + "' 2>&1";
    if (std::system(command.c_str()) != 0) {
        std::ifstream log(dir.path / "log");
        std::stringstream text;
        text << log.rdbuf();
        ADD_FAILURE() << command << ": " << text.str();
        return {};
    }
    return read_image(out, image.kind);
}

// The first `channels` channels of each pixel.
Frame colour_of(const Frame& f, int channels) {
    // Nothing to drop, so the frame is returned as a copy.
    if (f.channels == channels) {
        return f;
    }
    Frame out = ofxtest::make_frame(f.kind, channels, f.width, f.height);
    // Bytes of one sample: the size of a pixel divided by its channel count.
    const size_t sample = f.pixel_bytes() / static_cast<size_t>(f.channels);
    for (int y = 0; y < f.height; ++y) {
        for (int x = 0; x < f.width; ++x) {
            // The channels kept come first in each pixel, so one copy per pixel does. `channels`
            // must not exceed the frame's own count, or the copy would run into the next pixel.
            std::memcpy(&out.bytes[y * out.row_bytes() + x * out.pixel_bytes()],
                        &f.bytes[y * f.row_bytes() + x * f.pixel_bytes()], sample * static_cast<size_t>(channels));
        }
    }
    return out;
}

// --- the instance ----------------------------------------------------------------------

// Sets the settings (qel-render's words) on the instance; the centre is
// given in pixels from the top left of a frame whose region starts at
// (x0, y0) and is `height` high.
void apply(TestInstance& inst, const Settings& settings, int x0, int y0, int height) {
    for (const auto& [name, value] : settings) {
        // The declared kind decides how the text is parsed; an unknown name throws here.
        const OfxParamSpec& s = spec(name);
        switch (s.kind) {
            case OfxParamKind::CHOICE: {
                // Stays -1 when no choice matches, which the assertion below turns into a failure
                // naming the setting.
                int index = -1;
                for (size_t c = 0; c < s.choices.size(); ++c) {
                    std::string lower = s.choices[c];
                    // Choice labels are compared in lower case, so a label "Block" matches the
                    // option value "block".
                    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
                    if (lower == value) {
                        index = static_cast<int>(c);
                    }
                }
                ASSERT_GE(index, 0) << name << " " << value;
                ASSERT_EQ(inst.set_int(name, index), kOfxStatOK);
                break;
            }
            // Any word other than "on" switches the parameter off.
            case OfxParamKind::BOOLEAN: ASSERT_EQ(inst.set_int(name, value == "on" ? 1 : 0), kOfxStatOK); break;
            case OfxParamKind::INTEGER: ASSERT_EQ(inst.set_int(name, std::stoi(value)), kOfxStatOK); break;
            case OfxParamKind::DOUBLE:
            case OfxParamKind::ANGLE: ASSERT_EQ(inst.set_double(name, std::stod(value)), kOfxStatOK); break;
            case OfxParamKind::XY: {
                const double x = std::stod(value.substr(0, value.find(',')));
                const double y = std::stod(value.substr(value.find(',') + 1));
                // OpenFX counts y upwards, qel-render downwards from the top. With x0 = 5, y0 = -3
                // and height 32, "11.5,7.25" becomes x = 16.5 and y = -3 + 32 - 7.25 = 21.75.
                ASSERT_EQ(inst.set_xy(name, x0 + x, y0 + height - y), kOfxStatOK);
                break;
            }
            // A group holds no value, so there is nothing to set.
            case OfxParamKind::GROUP: break;
        }
    }
}

std::unique_ptr<TestInstance> instance_for(const std::string& context, int width, int height, int x0 = 0,
                                           int y0 = 0) {
    auto inst = ofxtest::make_instance(kId, context, width, height, x0, y0);
    // Records a failure but still returns the null pointer, so callers assert on it again before
    // using the instance.
    EXPECT_NE(inst, nullptr);
    return inst;
}

std::string first_difference(const Frame& a, const Frame& b) {
    // Checked first, because the loops below index both frames with the first one's dimensions and
    // would read past the end of a smaller second frame.
    if (a.width != b.width || a.height != b.height || a.channels != b.channels || a.kind != b.kind) {
        return "shapes differ: " + std::to_string(a.width) + "x" + std::to_string(a.height) + "x" +
               std::to_string(a.channels) + " and " + std::to_string(b.width) + "x" + std::to_string(b.height) + "x" +
               std::to_string(b.channels);
    }
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            for (int c = 0; c < a.channels; ++c) {
                const size_t sample = a.pixel_bytes() / static_cast<size_t>(a.channels);
                // Compares bytes and not values, so a float 0.0 differs from -0.0, while two NaNs
                // with the same bits count as equal. The first mismatch, going down from the top
                // row, is the one reported.
                if (std::memcmp(&a.bytes[y * a.row_bytes() + x * a.pixel_bytes() + c * sample],
                                &b.bytes[y * b.row_bytes() + x * b.pixel_bytes() + c * sample], sample) != 0) {
                    return "pixel " + std::to_string(x) + "," + std::to_string(y) + " channel " + std::to_string(c) +
                           ": " + std::to_string(sample_value(a, x, y, c)) + " vs " +
                           std::to_string(sample_value(b, x, y, c));
                }
            }
        }
    }
    // An empty string means equal, which lets the tests compare against "" and have the difference
    // printed on failure.
    return {};
}

// --- describing ---------------------------------------------------------------------------

TEST(OfxPlugin, IsFoundOnThePluginPathAndDescribed) {
    OH::ImageEffect::ImageEffectPlugin* plugin = ofxtest::plugin_cache().getPluginById(kId);
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->getIdentifier(), kId);
    // The packed version keeps the major number from bit 19 up and the minor number in the four
    // bits from bit 15. For instance 589824, which is (1 << 19) + (2 << 15), reads as 1.2.
    EXPECT_EQ(plugin->getVersionMajor(), static_cast<int>(kEffectVersion >> 19));
    EXPECT_EQ(plugin->getVersionMinor(), static_cast<int>((kEffectVersion >> 15) & 15));
    const std::string& path = plugin->getBinary()->getFilePath();
    EXPECT_NE(path.find("QelRadialBlur.ofx.bundle/Contents/Linux-x86-64/QelRadialBlur.ofx"), std::string::npos);
    // The bundle the caller means (QEL_OFX_EXPECT_BUNDLE: the bundle's folder).
    if (const char* expect = std::getenv("QEL_OFX_EXPECT_BUNDLE")) {
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test. The added slash keeps a folder whose name merely begins the same way from
        // passing.
        EXPECT_EQ(path.rfind(std::string(expect) + "/", 0), 0u) << path;
    }
    OH::ImageEffect::Descriptor& d = plugin->getDescriptor();
    EXPECT_EQ(d.getProps().getStringProperty(kOfxPropLabel), kEffectDisplayName);
    EXPECT_EQ(d.getProps().getStringProperty(kOfxImageEffectPluginPropGrouping), kEffectCategory);
    // The effect's About text as the description.
    EffectSession session(entryPointFunc);
    // The text is asked of a running session, so one is started here; declared() keeps only the
    // parameter table of its own.
    ASSERT_EQ(session.start(FrameShape{64, 64}), PF_Err_NONE);
    std::string about;
    ASSERT_EQ(session.about(about), PF_Err_NONE);
    EXPECT_FALSE(about.empty());
    EXPECT_EQ(d.getProps().getStringProperty(kOfxPropPluginDescription), about);
    const std::set<std::string> contexts = plugin->getContexts();
    // Compared as whole sets, so an extra context fails just as a missing one does.
    EXPECT_EQ(contexts, (std::set<std::string>{kOfxImageEffectContextFilter, kOfxImageEffectContextGeneral}));
}

TEST(OfxPlugin, ClipsInEachContext) {
    OH::ImageEffect::ImageEffectPlugin* plugin = ofxtest::plugin_cache().getPluginById(kId);
    ASSERT_NE(plugin, nullptr);
    for (const std::string context : {kOfxImageEffectContextFilter, kOfxImageEffectContextGeneral}) {
        OH::ImageEffect::Descriptor* d = plugin->getContext(context);
        ASSERT_NE(d, nullptr) << context;
        std::set<std::string> names;
        // Only the names are collected; the comparison below then catches surplus clips as well as
        // absent ones.
        for (const auto& [name, clip] : d->getClips()) {
            names.insert(name);
        }
        std::set<std::string> want{kOfxImageEffectSimpleSourceClipName, kOfxImageEffectOutputClipName};
        // Only the General context is expected to offer the Noise Layer, and there it must be
        // optional, so that a host can render with nothing connected to it.
        if (context == kOfxImageEffectContextGeneral) {
            want.insert(kNoiseLayerClip);
            EXPECT_TRUE(d->getClips().at(kNoiseLayerClip)->isOptional());
        }
        EXPECT_EQ(names, want) << context;
    }
}

// Every parameter with its type, range and default as declared.
TEST(OfxPlugin, ParametersAreTheDeclarations) {
    OH::ImageEffect::ImageEffectPlugin* plugin = ofxtest::plugin_cache().getPluginById(kId);
    ASSERT_NE(plugin, nullptr);
    OH::ImageEffect::Descriptor* d = plugin->getContext(kOfxImageEffectContextGeneral);
    ASSERT_NE(d, nullptr);
    const auto& params = d->getParams();
    size_t named = 0;
    for (const DeclaredParam& decl : declared().params) {
        // Entries without a name have nothing to be looked up by, and a layer is offered as a clip
        // and not as a parameter.
        if (decl.name.empty() || decl.def.param_type == PF_Param_LAYER) {
            continue;
        }
        ++named;
        const auto it = params.find(decl.name);
        // ASSERT and not EXPECT, since the iterator is dereferenced on the next line.
        ASSERT_NE(it, params.end()) << decl.name;
        const OH::Property::Set& p = it->second->getProperties();
        const PF_ParamDef& def = decl.def;
        SCOPED_TRACE(decl.name);
        EXPECT_EQ(p.getStringProperty(kOfxPropLabel), def.name);
        // In the declared group: the group parameter's label is the group's.
        if (decl.group.empty()) {
            // A parameter declared outside any group must sit at the top level, with an empty
            // parent name.
            EXPECT_EQ(it->second->getParentName(), "");
        } else {
            // The parent is stored by parameter name while the declaration knows the group's
            // label, so the group is looked up first and its label compared.
            const auto group = params.find(it->second->getParentName());
            ASSERT_NE(group, params.end());
            EXPECT_EQ(group->second->getType(), kOfxParamTypeGroup);
            EXPECT_EQ(group->second->getProperties().getStringProperty(kOfxPropLabel), decl.group);
        }
        switch (def.param_type) {
            case PF_Param_POPUP: {
                EXPECT_EQ(it->second->getType(), kOfxParamTypeChoice);
                const std::vector<std::string> choices = popup_choices(def);
                // Asserted before the loop, so that each index used there exists on both sides.
                ASSERT_EQ(p.getDimension(kOfxParamPropChoiceOption), static_cast<int>(choices.size()));
                for (size_t c = 0; c < choices.size(); ++c) {
                    EXPECT_EQ(p.getStringProperty(kOfxParamPropChoiceOption, static_cast<int>(c)), choices[c]);
                }
                // The declaration counts choices from 1 and OpenFX from 0, so a declared default
                // of 2 is expected as 1.
                EXPECT_EQ(p.getIntProperty(kOfxParamPropDefault), def.u.pd.dephault - 1);
                break;
            }
            case PF_Param_CHECKBOX:
                EXPECT_EQ(it->second->getType(), kOfxParamTypeBoolean);
                // Any non-zero declared default counts as on and is expected as exactly 1.
                EXPECT_EQ(p.getIntProperty(kOfxParamPropDefault), def.u.bd.dephault != 0 ? 1 : 0);
                break;
            case PF_Param_SLIDER:
                EXPECT_EQ(it->second->getType(), kOfxParamTypeInteger);
                EXPECT_EQ(p.getIntProperty(kOfxParamPropMin), def.u.sd.valid_min);
                EXPECT_EQ(p.getIntProperty(kOfxParamPropMax), def.u.sd.valid_max);
                EXPECT_EQ(p.getIntProperty(kOfxParamPropDisplayMin), def.u.sd.slider_min);
                EXPECT_EQ(p.getIntProperty(kOfxParamPropDisplayMax), def.u.sd.slider_max);
                EXPECT_EQ(p.getIntProperty(kOfxParamPropDefault), def.u.sd.dephault);
                break;
            case PF_Param_FIX_SLIDER:
            case PF_Param_FLOAT_SLIDER: {
                EXPECT_EQ(it->second->getType(), kOfxParamTypeDouble);
                EXPECT_EQ(p.getStringProperty(kOfxParamPropDoubleType), kOfxParamDoubleTypePlain);
                ValueLimits limits;
                ASSERT_TRUE(value_limits(def, limits));
                EXPECT_EQ(p.getDoubleProperty(kOfxParamPropMin), limits.min);
                EXPECT_EQ(p.getDoubleProperty(kOfxParamPropMax), limits.max);
                // A fixed slider stores numbers as 16.16 fixed point, so 163840 means 163840 /
                // 65536 = 2.5; a float slider stores them as they are. The exact comparison works
                // because dividing by a power of two loses nothing in a double.
                const bool fixed = def.param_type == PF_Param_FIX_SLIDER;
                const double dephault = fixed ? def.u.fd.dephault / 65536.0 : def.u.fs_d.dephault;
                EXPECT_EQ(p.getDoubleProperty(kOfxParamPropDefault), dephault);
                EXPECT_EQ(p.getDoubleProperty(kOfxParamPropDisplayMin),
                          fixed ? def.u.fd.slider_min / 65536.0 : def.u.fs_d.slider_min);
                EXPECT_EQ(p.getDoubleProperty(kOfxParamPropDisplayMax),
                          fixed ? def.u.fd.slider_max / 65536.0 : def.u.fs_d.slider_max);
                break;
            }
            case PF_Param_ANGLE: {
                EXPECT_EQ(it->second->getType(), kOfxParamTypeDouble);
                EXPECT_EQ(p.getStringProperty(kOfxParamPropDoubleType), kOfxParamDoubleTypeAngle);
                ValueLimits limits;
                ASSERT_TRUE(value_limits(def, limits));
                EXPECT_EQ(p.getDoubleProperty(kOfxParamPropMin), limits.min);
                EXPECT_EQ(p.getDoubleProperty(kOfxParamPropMax), limits.max);
                // Angles are 16.16 fixed-point degrees, so 5898240 stands for 90.
                EXPECT_EQ(p.getDoubleProperty(kOfxParamPropDefault), def.u.ad.dephault / 65536.0);
                break;
            }
            case PF_Param_POINT:
                EXPECT_EQ(it->second->getType(), kOfxParamTypeDouble2D);
                EXPECT_EQ(p.getStringProperty(kOfxParamPropDoubleType), kOfxParamDoubleTypeXYAbsolute);
                EXPECT_EQ(p.getStringProperty(kOfxParamPropDefaultCoordinateSystem), kOfxParamCoordinatesNormalised);
                // A point's default is a percentage of the frame in 16.16 fixed point, while the
                // normalised system runs from 0 to 1: 3276800 / 65536 = 50 percent, and / 100 =
                // 0.5.
                EXPECT_EQ(p.getDoubleProperty(kOfxParamPropDefault, 0), def.u.td.x_dephault / 65536.0 / 100.0);
                EXPECT_EQ(p.getDoubleProperty(kOfxParamPropDefault, 1), def.u.td.y_dephault / 65536.0 / 100.0);
                break;
            // A parameter of a type not handled above fails here, so a new type cannot go
            // unchecked.
            default: ADD_FAILURE() << "unexpected type " << def.param_type;
        }
    }
    // Guards against a nearly empty table, with which the loop would pass having checked little.
    EXPECT_GT(named, 15u);
}

// --- rendering against qel-render ---------------------------------------------------------

struct Case {
    const char* label;
    // Written as qel-render takes them; the same list goes to the instance through apply and to
    // the command line through qel_render, so both sides get equal values.
    Settings settings;
    // Whether the noise frame is connected on both sides; the case that sets it also picks "layer"
    // as its noise type.
    bool noise_layer = false;
};

const std::vector<Case>& cases() {
    static const std::vector<Case> c = {
        {"zoom", {{"outer_strength", "60"}, {"inner_strength", "15"}}},
        {"rotation", {{"blur_type", "rotation"}, {"outer_strength", "25"}, {"inner_strength", "25"}}},
        {"centre off the middle", {{"outer_strength", "40"}, {"center", "11.5,7.25"}}},
        {"fades", {{"outer_strength", "60"}, {"outer_edge_fade", "40"}, {"inner_strength", "30"}, {"inner_edge_fade", "70"}}},
        {"ellipse", {{"outer_strength", "50"}, {"ellipse_ratio", "2.5"}, {"ellipse_angle", "30"}}},
        {"quality and gain", {{"outer_strength", "50"}, {"quality", "12.5"}, {"brightness_gain", "1.5"}, {"repeat_border", "off"}}},
        {"size and noise variation", {{"outer_strength", "80"}, {"size_variation", "100"}, {"noise_variation", "60"}}},
        {"block noise", {{"outer_strength", "80"}, {"noise_variation", "100"}, {"noise_type", "block"}, {"thickness", "6"}, {"seed", "7"}}},
        {"noise layer", {{"outer_strength", "80"}, {"noise_variation", "100"}, {"noise_type", "layer"}}, true},
    };
    return c;
}

// The parameter is the sample kind, so the one test body below runs once for each depth.
class OfxRenderDepth : public ::testing::TestWithParam<SampleKind> {};

TEST_P(OfxRenderDepth, EqualsQelRenderByteForByte) {
    const SampleKind kind = GetParam();
    const int width = 48, height = 32;
    const Frame image = make_image(kind, width, height);
    const Frame noise = make_noise(kind, width, height);
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.label);
        // Regions that do not start at 0,0.
        const int x0 = 5, y0 = -3;
        // A fresh instance for each case starts from the defaults, so settings of an earlier case
        // cannot leak into this one.
        auto inst = instance_for(kOfxImageEffectContextGeneral, width, height, x0, y0);
        ASSERT_NE(inst, nullptr);
        inst->feeds[kOfxImageEffectSimpleSourceClipName] = ofxtest::feed_of(&image, kOfxImageUnPreMultiplied, x0, y0);
        if (c.noise_layer) {
            // The noise frame gets the same offset as the source, so that the two cover the same
            // pixels.
            inst->feeds[kNoiseLayerClip] = ofxtest::feed_of(&noise, kOfxImageUnPreMultiplied, x0, y0);
        }
        // Given the same offset, because the centre is set in the host's coordinates while the
        // case states it from the frame's top left.
        apply(*inst, c.settings, x0, y0, height);
        const ofxtest::RenderResult r = inst->render(0);
        // Stops before the comparison and prints the plug-in's last message, which says more than
        // the status alone.
        ASSERT_EQ(r.status, kOfxStatOK) << (inst->messages().empty() ? "" : inst->messages().back());
        const Frame want = qel_render(image, c.settings, c.noise_layer ? &noise : nullptr);
        EXPECT_EQ(first_difference(r.output, want), "");
    }
}

// The lambda supplies readable suffixes such as "8bit" in place of an index. GoogleTest accepts
// only letters, digits and underscores in such names.
INSTANTIATE_TEST_SUITE_P(Depths, OfxRenderDepth,
                         ::testing::Values(SampleKind::UINT8, SampleKind::UINT16, SampleKind::FLOAT),
                         [](const auto& param_info) {
                             return std::string(param_info.param == SampleKind::UINT8    ? "8bit"
                                                : param_info.param == SampleKind::UINT16 ? "16bit"
                                                                                         : "float");
                         });

// Rows stored top down (negative row bytes), RGB images, and a render window
// smaller than the frame give the same pixels.
TEST(OfxRender, RowOrderComponentsAndWindows) {
    const int width = 40, height = 30;
    const Settings settings{{"outer_strength", "50"}, {"center", "13,9"}};
    for (const int channels : {4, 3}) {
        const Frame image = make_image(SampleKind::UINT8, width, height, channels);
        // qel-render writes RGBA files; an opaque one's colour is the RGB result.
        const Frame want = colour_of(qel_render(image, settings), channels);
        for (const bool negative : {false, true}) {
            SCOPED_TRACE(std::to_string(channels) + " channels, negative rows " + std::to_string(negative));
            auto inst = instance_for(kOfxImageEffectContextFilter, width, height);
            ASSERT_NE(inst, nullptr);
            // Three-channel images carry no alpha and are declared opaque; those with four are
            // declared straight, as the files for qel-render are.
            ClipFeed feed = ofxtest::feed_of(&image, channels == 4 ? kOfxImageUnPreMultiplied : kOfxImageOpaque);
            feed.negative_rows = negative;
            inst->feeds[kOfxImageEffectSimpleSourceClipName] = feed;
            apply(*inst, settings, 0, 0, height);
            const ofxtest::RenderResult whole = inst->render(0);
            ASSERT_EQ(whole.status, kOfxStatOK);
            // The whole frame is checked first, so that a failure of the window below points at
            // the windowing and not at the blur.
            EXPECT_EQ(first_difference(whole.output, want), "");
            // A window: rows 5..19 from the bottom, columns 7..32.
            const OfxRectI window{7, 5, 33, 20};
            const ofxtest::RenderResult part = inst->render(0, 1.0, &window);
            ASSERT_EQ(part.status, kOfxStatOK);
            // 33 - 7 = 26 columns and 20 - 5 = 15 rows, as the upper bounds are exclusive.
            ASSERT_EQ(part.output.width, 26);
            ASSERT_EQ(part.output.height, 15);
            for (int y = 0; y < part.output.height; ++y) {
                // Frames are stored top row first, but the window counts from the bottom. Its top
                // row is y = 19, which is row 30 - 20 = 10 of the frame.
                const int frame_row = height - 20 + y;
                // Compares one window row with the same stretch of the full render, starting 7
                // pixels in.
                EXPECT_EQ(std::memcmp(&part.output.bytes[y * part.output.row_bytes()],
                                      &want.bytes[frame_row * want.row_bytes() + 7 * want.pixel_bytes()],
                                      part.output.row_bytes()),
                          0)
                    << "row " << y;
            }
        }
    }
}

// A render at scale 1/2 is qel-render's draft at --downsample 2: the host
// hands over the source reduced as qel-render reduces it (float samples).
TEST(OfxRender, HalfScaleIsTheDraftRender) {
    const int width = 48, height = 32;
    const Frame image = make_image(SampleKind::FLOAT, width, height);
    // The reduced picture, 24 x 16, which stands for a region of 48 x 32.
    Frame half = ofxtest::make_frame(SampleKind::FLOAT, 4, width / 2, height / 2);
    // 2 × 2 blocks, alpha-weighted colour, as embed/downsample.h says.
    for (int y = 0; y < height / 2; ++y) {
        for (int x = 0; x < width / 2; ++x) {
            // `sum` gathers colour weighted by alpha, with the alpha itself in the last slot;
            // `plain` gathers the unweighted colour for blocks without any alpha.
            double sum[4] = {0, 0, 0, 0}, plain[3] = {0, 0, 0};
            for (int by = 0; by < 2; ++by) {
                for (int bx = 0; bx < 2; ++bx) {
                    const double a = sample_value(image, 2 * x + bx, 2 * y + by, 3);
                    for (int c = 0; c < 3; ++c) {
                        sum[c] += sample_value(image, 2 * x + bx, 2 * y + by, c) * a;
                        plain[c] += sample_value(image, 2 * x + bx, 2 * y + by, c);
                    }
                    sum[3] += a;
                }
            }
            for (int c = 0; c < 3; ++c) {
                // Dividing by the summed alpha gives straight colour back. One opaque pixel of 0.8
                // among three transparent ones yields 0.8 with alpha 0.25. A block with no alpha
                // would divide by zero, so it takes the plain mean of its four pixels.
                set_sample(half, x, y, c, sum[3] > 0 ? sum[c] / sum[3] : plain[c] / 4);
            }
            set_sample(half, x, y, 3, sum[3] / 4);
        }
    }
    const Settings settings{{"outer_strength", "60"}, {"center", "30,12"}, {"inner_strength", "20"}};
    auto inst = instance_for(kOfxImageEffectContextFilter, width, height);
    ASSERT_NE(inst, nullptr);
    // The last two arguments give the region at full resolution, so the feed's frame is half the
    // size of the region it covers.
    ClipFeed feed = ofxtest::feed_of(&half, kOfxImageUnPreMultiplied, 0, 0, width, height);
    inst->feeds[kOfxImageEffectSimpleSourceClipName] = feed;
    // The centre stays in full-resolution pixels on both sides; bringing it to the render scale is
    // left to the plug-in.
    apply(*inst, settings, 0, 0, height);
    const ofxtest::RenderResult r = inst->render(0, 0.5);
    ASSERT_EQ(r.status, kOfxStatOK) << (inst->messages().empty() ? "" : inst->messages().back());
    // qel-render gets the full-size image and reduces it itself, so the blocks computed above must
    // match its reduction for the bytes to agree.
    const Frame want = qel_render(image, settings, nullptr, 2);
    EXPECT_EQ(first_difference(r.output, want), "");
}

// A premultiplied source and its straight twin: the same visible result.
TEST(OfxRender, PremultipliedAndStraightAgree) {
    const int width = 40, height = 28;
    const Frame straight = make_image(SampleKind::FLOAT, width, height);
    Frame premultiplied = straight;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Alpha itself is left alone; only the three colour channels are multiplied by it.
            const double a = sample_value(straight, x, y, 3);
            for (int c = 0; c < 3; ++c) {
                set_sample(premultiplied, x, y, c, sample_value(straight, x, y, c) * a);
            }
        }
    }
    const Settings settings{{"outer_strength", "50"}, {"inner_strength", "10"}};
    Frame outputs[2];
    for (int i = 0; i < 2; ++i) {
        auto inst = instance_for(kOfxImageEffectContextFilter, width, height);
        ASSERT_NE(inst, nullptr);
        inst->feeds[kOfxImageEffectSimpleSourceClipName] =
            ofxtest::feed_of(i == 0 ? &straight : &premultiplied, i == 0 ? kOfxImageUnPreMultiplied : kOfxImagePreMultiplied);
        apply(*inst, settings, 0, 0, height);
        const ofxtest::RenderResult r = inst->render(0);
        ASSERT_EQ(r.status, kOfxStatOK);
        outputs[i] = r.output;
        // The output must be declared in the same state as the source, otherwise a host would read
        // its colour wrongly.
        EXPECT_EQ(inst->getClip(kOfxImageEffectOutputClipName)->getPremult(),
                  i == 0 ? kOfxImageUnPreMultiplied : kOfxImagePreMultiplied);
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double a = sample_value(outputs[0], x, y, 3);
            // Tolerances replace the byte comparison here, since multiplying and dividing by alpha
            // rounds differently along the two paths.
            EXPECT_NEAR(sample_value(outputs[1], x, y, 3), a, 1e-6);
            for (int c = 0; c < 3; ++c) {
                // The premultiplied result has to equal the straight one times alpha, so the
                // straight colour is multiplied before comparing.
                EXPECT_NEAR(sample_value(outputs[1], x, y, c), sample_value(outputs[0], x, y, c) * a, 1e-5)
                    << x << "," << y << " channel " << c;
            }
        }
    }
}

// Animated values: the value at the frame's time.
TEST(OfxRender, AnimatedValuesAtTheFramesTime) {
    const int width = 40, height = 28;
    const Frame image = make_image(SampleKind::UINT8, width, height);
    auto inst = instance_for(kOfxImageEffectContextFilter, width, height);
    ASSERT_NE(inst, nullptr);
    inst->feeds[kOfxImageEffectSimpleSourceClipName] = ofxtest::feed_of(&image);
    ASSERT_EQ(inst->key_int("outer_strength", 0, 0), kOfxStatOK);
    // Two keys, 0 at time 0 and 80 at time 10, make the strength 8 per frame; the angle's keys
    // below make 9 degrees per frame.
    ASSERT_EQ(inst->key_int("outer_strength", 10, 80), kOfxStatOK);
    ASSERT_EQ(inst->key_double("ellipse_angle", 0, 0), kOfxStatOK);
    ASSERT_EQ(inst->key_double("ellipse_angle", 10, 90), kOfxStatOK);
    // With a ratio of 1 the ellipse would be a circle, and turning it would show nothing.
    ASSERT_EQ(inst->set_double("ellipse_ratio", 2), kOfxStatOK);
    // Time 5 lies between the keys and expects strength 40 at 45 degrees; time 10 falls on the
    // last key and expects 80 at 90.
    for (const double t : {5.0, 10.0}) {
        const ofxtest::RenderResult r = inst->render(t);
        ASSERT_EQ(r.status, kOfxStatOK);
        const Settings at{{"outer_strength", std::to_string(static_cast<int>(8 * t))},
                          {"ellipse_angle", std::to_string(9 * t)},
                          {"ellipse_ratio", "2"}};
        EXPECT_EQ(first_difference(r.output, qel_render(image, at)), "") << "time " << t;
    }
}

TEST(OfxRender, BothStrengthsZeroIsIdentity) {
    const Frame image = make_image(SampleKind::UINT8, 16, 16);
    auto inst = instance_for(kOfxImageEffectContextFilter, 16, 16);
    ASSERT_NE(inst, nullptr);
    inst->feeds[kOfxImageEffectSimpleSourceClipName] = ofxtest::feed_of(&image);
    // Identity is reported as the name of the clip to pass through, and an empty name means that a
    // render is needed.
    EXPECT_EQ(inst->identity(0), kOfxImageEffectSimpleSourceClipName);
    ASSERT_EQ(inst->set_int("inner_strength", 1), kOfxStatOK);
    EXPECT_EQ(inst->identity(0), "");
    // Back to zero, so that the next check depends on the outer strength alone.
    ASSERT_EQ(inst->set_int("inner_strength", 0), kOfxStatOK);
    ASSERT_EQ(inst->set_int("outer_strength", 3), kOfxStatOK);
    EXPECT_EQ(inst->identity(0), "");
}

// Four instances on four threads, each equal to its render alone.
TEST(OfxRender, FourInstancesOnFourThreads) {
    const int width = 48, height = 32;
    const Frame image = make_image(SampleKind::UINT16, width, height);
    // Different settings for each instance, so that values or pixels mixed up between threads
    // would change a result.
    const std::vector<Settings> settings = {
        {{"outer_strength", "40"}},
        {{"blur_type", "rotation"}, {"outer_strength", "20"}, {"inner_strength", "20"}},
        {{"outer_strength", "70"}, {"noise_variation", "80"}, {"noise_type", "block"}},
        {{"outer_strength", "30"}, {"ellipse_ratio", "3"}, {"center", "10,10"}},
    };
    std::vector<std::unique_ptr<TestInstance>> insts;
    std::vector<Frame> alone;
    for (const Settings& s : settings) {
        insts.push_back(instance_for(kOfxImageEffectContextFilter, width, height));
        ASSERT_NE(insts.back(), nullptr);
        insts.back()->feeds[kOfxImageEffectSimpleSourceClipName] = ofxtest::feed_of(&image);
        apply(*insts.back(), s, 0, 0, height);
        // Rendered one at a time before any thread starts; these are the results the parallel
        // renders must reproduce.
        const ofxtest::RenderResult r = insts.back()->render(0);
        ASSERT_EQ(r.status, kOfxStatOK);
        alone.push_back(r.output);
    }
    // Sized in advance, so that each thread writes an element of its own and the vector does not
    // move while they run.
    std::vector<ofxtest::RenderResult> together(insts.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < insts.size(); ++i) {
        // `i` is captured by value because the loop changes it while the threads are running; the
        // rest is shared by reference and stays alive until the joins.
        threads.emplace_back([&, i] {
            // Repeating makes it likelier that renders overlap. Each round overwrites the previous
            // result, so the last one is what gets compared.
            for (int round = 0; round < 3; ++round) {
                together[i] = insts[i]->render(0);
            }
        });
    }
    for (std::thread& t : threads) {
        // Results are read only after the joins, so no further locking is needed for them.
        t.join();
    }
    for (size_t i = 0; i < insts.size(); ++i) {
        ASSERT_EQ(together[i].status, kOfxStatOK);
        EXPECT_EQ(first_difference(together[i].output, alone[i]), "") << "instance " << i;
    }
}

// The visibility rules: the noise controls follow Noise Type.
TEST(OfxParams, ChoicesDriveSecretAndEnabled) {
    auto inst = instance_for(kOfxImageEffectContextGeneral, 32, 32);
    ASSERT_NE(inst, nullptr);
    auto secret = [&](const char* name) { return inst->param(name)->getSecret(); };
    // Read before any change, so this is the state that the default noise type produces.
    const bool thickness_default = secret("thickness");
    // The positions are looked up by label, so reordering the choices does not break the test.
    int layer = -1, block = -1;
    for (size_t c = 0; c < spec("noise_type").choices.size(); ++c) {
        std::string l = spec("noise_type").choices[c];
        std::transform(l.begin(), l.end(), l.begin(), ::tolower);
        if (l == "layer") layer = static_cast<int>(c);
        if (l == "block") block = static_cast<int>(c);
    }
    ASSERT_GE(layer, 0);
    ASSERT_GE(block, 0);
    // Setting the choice is expected to update the other parameters before the call returns, since
    // their state is read straight afterwards.
    ASSERT_EQ(inst->set_int("noise_type", block), kOfxStatOK);
    const bool thickness_block = secret("thickness");
    EXPECT_FALSE(thickness_block);
    // Hidden and enabled have to be opposites: a control that is shown must also be usable.
    EXPECT_EQ(inst->param("thickness")->getEnabled(), !thickness_block);
    ASSERT_EQ(inst->set_int("noise_type", layer), kOfxStatOK);
    const bool thickness_layer = secret("thickness");
    // Satisfied when the control is hidden by default or for the layer type; together with the
    // block check above, this shows that its visibility changes.
    EXPECT_TRUE(thickness_default || thickness_layer) << "thickness never hides";
}

// --- bad input ------------------------------------------------------------------------------

bool has_error(const TestInstance& inst, const std::string& part) {
    // Looks through the whole list and not just the last entry, and accepts a match anywhere in a
    // message, so the exact wording is free to change.
    for (const std::string& m : inst.messages()) {
        if (m.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

TEST(OfxBadInput, EachFailsWithAMessage) {
    const Frame image = make_image(SampleKind::UINT8, 16, 12);
    const Frame empty = ofxtest::make_frame(SampleKind::UINT8, 4, 0, 0);
    struct Bad {
        const char* label;
        ClipFeed feed;
        const char* message;
        Settings settings;
    };
    ClipFeed no_image = ofxtest::feed_of(&image);
    no_image.no_image = true;
    ClipFeed alpha_only = ofxtest::feed_of(&image);
    // Only the declared format changes; the frame behind the feed still holds RGBA bytes. The
    // plug-in has to refuse on the declaration.
    alpha_only.components = kOfxImageComponentAlpha;
    ClipFeed half_float = ofxtest::feed_of(&image);
    half_float.depth = kOfxBitDepthHalf;
    const std::vector<Bad> bad = {
        {"missing Source image", no_image, "Source", {}},
        {"unsupported components", alpha_only, "components", {}},
        {"unsupported depth", half_float, "depth", {}},
        {"zero-size frame", ofxtest::feed_of(&empty), "pixels", {}},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.label);
        // A new instance for each entry, so has_error cannot find a message left by an earlier
        // one.
        auto inst = instance_for(kOfxImageEffectContextFilter, 16, 12);
        ASSERT_NE(inst, nullptr);
        inst->feeds[kOfxImageEffectSimpleSourceClipName] = b.feed;
        // With both strengths at zero the effect is an identity, so a non-zero one makes sure
        // there is something to render.
        ASSERT_EQ(inst->set_int("outer_strength", 30), kOfxStatOK);
        // The window a host would ask for (the zero-size source's too).
        const OfxRectI window{0, 0, 16, 12};
        const ofxtest::RenderResult r = inst->render(0, 1.0, &window);
        EXPECT_NE(r.status, kOfxStatOK);
        EXPECT_TRUE(has_error(*inst, b.message)) << (inst->messages().empty() ? "(no message)" : inst->messages().back());
    }
}

TEST(OfxBadInput, NotANumberFailsWithTheParametersName) {
    const Frame image = make_image(SampleKind::FLOAT, 16, 12);
    // One plain number, one angle and one point, which are set in different ways.
    for (const char* name : {"quality", "ellipse_angle", "center"}) {
        SCOPED_TRACE(name);
        auto inst = instance_for(kOfxImageEffectContextFilter, 16, 12);
        ASSERT_NE(inst, nullptr);
        inst->feeds[kOfxImageEffectSimpleSourceClipName] = ofxtest::feed_of(&image);
        ASSERT_EQ(inst->set_int("outer_strength", 30), kOfxStatOK);
        if (std::string(name) == "center") {
            // Only x is not a number. The host accepts the value, so the refusal has to come from
            // the render.
            ASSERT_EQ(inst->set_xy(name, std::nan(""), 3), kOfxStatOK);
        } else {
            ASSERT_EQ(inst->set_double(name, std::nan("")), kOfxStatOK);
        }
        const ofxtest::RenderResult r = inst->render(0);
        EXPECT_NE(r.status, kOfxStatOK);
        // The message must contain the parameter's own name, so that a user can tell which value
        // to correct.
        EXPECT_TRUE(has_error(*inst, name));
    }
}

// Render windows with no pixels, and windows partly or wholly outside the
// frame: nothing outside the output image is written (the sanitizer build
// would catch it), what lies outside the frame is transparent black.
TEST(OfxBadInput, EmptyAndOutlyingWindows) {
    const Frame image = make_image(SampleKind::UINT8, 24, 16);
    auto inst = instance_for(kOfxImageEffectContextFilter, 24, 16);
    ASSERT_NE(inst, nullptr);
    inst->feeds[kOfxImageEffectSimpleSourceClipName] = ofxtest::feed_of(&image);
    ASSERT_EQ(inst->set_int("outer_strength", 30), kOfxStatOK);
    // The full render supplies the expected pixels for the corner window further down.
    const Frame whole = inst->render(0).output;
    // Three ways to be empty: nothing at all, no width (5 to 5), and no height (7 to 7). Each one
    // counts as a successful render with no pixels.
    for (const OfxRectI window : {OfxRectI{0, 0, 0, 0}, OfxRectI{5, 5, 5, 9}, OfxRectI{3, 7, 9, 7}}) {
        const ofxtest::RenderResult r = inst->render(0, 1.0, &window);
        EXPECT_EQ(r.status, kOfxStatOK);
        EXPECT_EQ(r.output.width * r.output.height, 0);
    }
    const OfxRectI beyond{20, 12, 30, 20};  // the frame's top right corner and what lies beyond it
    const ofxtest::RenderResult r = inst->render(0, 1.0, &beyond);
    ASSERT_EQ(r.status, kOfxStatOK);
    ASSERT_EQ(r.output.width, 10);
    ASSERT_EQ(r.output.height, 8);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 10; ++x) {
            // The window's top row is y = 19 and the frame ends at 16, so window rows 0..3 lie
            // above the frame. Rows 4..7 are y = 15 down to 12.
            const bool inside = x < 4 && y >= 4;  // columns 20..23, rows 12..15 from the bottom
            for (int c = 0; c < 4; ++c) {
                // Window row 4 is the frame's top row, hence y - 4; column 0 is the frame's column
                // 20. What lies outside must be zero in each channel, alpha included.
                const float want = inside ? sample_value(whole, 20 + x, y - 4, c) : 0.0f;
                EXPECT_EQ(sample_value(r.output, x, y, c), want) << x << "," << y << " channel " << c;
            }
        }
    }
}

// A frame beyond the memory cap fails with the figures; the cap is
// QEL_MEMORY_LIMIT_MB where set, as for the other adapters (this test runs
// in a process of its own: the plug-in reads the variable once).
TEST(OfxBadInput, BeyondTheMemoryCap) {
    // Skipped rather than set here, since the plug-in reads the variable once and an earlier test
    // in the same process may have made it do so.
    if (std::getenv("QEL_MEMORY_LIMIT_MB") == nullptr) {
        GTEST_SKIP() << "set QEL_MEMORY_LIMIT_MB (ctest runs this with 16)";
    }
    // At 16 bytes a pixel one world takes 19200000 bytes, and the input and output worlds together
    // about 37 MB, well beyond the 16 MB cap.
    const Frame image = make_image(SampleKind::FLOAT, 1200, 1000);
    auto inst = instance_for(kOfxImageEffectContextFilter, 1200, 1000);
    ASSERT_NE(inst, nullptr);
    inst->feeds[kOfxImageEffectSimpleSourceClipName] = ofxtest::feed_of(&image);
    ASSERT_EQ(inst->set_int("outer_strength", 30), kOfxStatOK);
    const ofxtest::RenderResult r = inst->render(0);
    // The status must name memory as the cause, not just report a general failure.
    EXPECT_EQ(r.status, kOfxStatErrMemory);
    EXPECT_TRUE(has_error(*inst, "beyond the memory cap of 16 MB"))
        << (inst->messages().empty() ? "(no message)" : inst->messages().back());
}

// 1 × 1 to 8K frames render (or fail with a message, never a crash).
TEST(OfxBadInput, OneByOneToEightK) {
    // One pixel, a single column, a single row and a large frame. The last needs 7680 x 4320 x 4
    // bytes, about 127 MB, for each of its two worlds.
    for (const auto& [w, h] : {std::pair{1, 1}, std::pair{1, 300}, std::pair{300, 1}, std::pair{7680, 4320}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        const Frame image = make_image(SampleKind::UINT8, w, h);
        auto inst = instance_for(kOfxImageEffectContextFilter, w, h);
        ASSERT_NE(inst, nullptr);
        inst->feeds[kOfxImageEffectSimpleSourceClipName] = ofxtest::feed_of(&image);
        ASSERT_EQ(inst->set_int("outer_strength", 20), kOfxStatOK);
        const ofxtest::RenderResult r = inst->render(0);
        // Either outcome is accepted, because the memory cap depends on where the test runs. A
        // success must have the full size and a failure must explain itself.
        if (r.status == kOfxStatOK) {
            EXPECT_EQ(r.output.width, w);
            EXPECT_EQ(r.output.height, h);
        } else {
            EXPECT_FALSE(inst->messages().empty());
        }
    }
}

// An instance destroyed while another renders.
TEST(OfxBadInput, InstanceDestroyedDuringAnothersRender) {
    const Frame image = make_image(SampleKind::UINT8, 200, 150);
    auto keep = instance_for(kOfxImageEffectContextFilter, 200, 150);
    ASSERT_NE(keep, nullptr);
    keep->feeds[kOfxImageEffectSimpleSourceClipName] = ofxtest::feed_of(&image);
    ASSERT_EQ(keep->set_int("outer_strength", 60), kOfxStatOK);
    // Taken before the thread starts, as the reference for the renders that run beside the other
    // instances.
    const Frame alone = keep->render(0).output;
    // From here until the join only this thread uses `keep`; the main thread works on instances of
    // its own.
    std::thread renderer([&] {
        for (int i = 0; i < 3; ++i) {
            const ofxtest::RenderResult r = keep->render(0);
            EXPECT_EQ(r.status, kOfxStatOK);
            EXPECT_EQ(first_difference(r.output, alone), "");
        }
    });
    for (int i = 0; i < 3; ++i) {
        auto doomed = instance_for(kOfxImageEffectContextFilter, 200, 150);
        ASSERT_NE(doomed, nullptr);
        doomed->feeds[kOfxImageEffectSimpleSourceClipName] = ofxtest::feed_of(&image);
        // The result is not checked; the render is there so that the instance has been used before
        // it goes away.
        doomed->render(0);
        // Destroys the instance while the other thread may still be rendering, which must change
        // neither the status nor the pixels there.
        doomed.reset();
    }
    // The thread refers to `keep` and `alone` in this function, so it has to finish before they
    // are destroyed.
    renderer.join();
}

// --- the overlay -----------------------------------------------------------------------------

TEST(OfxOverlay, CrosshairAtTheCenterAndThePenMovesIt) {
    auto inst = instance_for(kOfxImageEffectContextFilter, 64, 48);
    ASSERT_NE(inst, nullptr);
    ASSERT_EQ(inst->set_xy("center", 20, 30), kOfxStatOK);
    ofxtest::DrawRecord record;
    ASSERT_EQ(inst->draw_overlay(0, record), kOfxStatOK);
    ASSERT_EQ(record.drawn.size(), 1u);
    const ofxtest::DrawnPrimitive& lines = record.drawn[0];
    EXPECT_EQ(lines.primitive, kOfxDrawPrimitiveLines);
    // Asserted, as the checks below index these points; in a list of lines each pair of points is
    // one segment.
    ASSERT_EQ(lines.points.size(), 4u);
    // Two lines through (20, 30): one level, one upright.
    EXPECT_EQ(lines.points[0].y, 30);
    EXPECT_EQ(lines.points[1].y, 30);
    // Only the midpoint is checked, which leaves the length of the arms open.
    EXPECT_EQ((lines.points[0].x + lines.points[1].x) / 2, 20);
    EXPECT_EQ(lines.points[2].x, 20);
    EXPECT_EQ(lines.points[3].x, 20);
    EXPECT_EQ((lines.points[2].y + lines.points[3].y) / 2, 30);

    // A pen far from it leaves it alone; one on it drags it by its travel.
    EXPECT_NE(inst->pen(kOfxInteractActionPenDown, 0, OfxPointD{50, 5}), kOfxStatOK);
    // Presses slightly off the centre, by (2, -1), yet near enough to take hold of it.
    ASSERT_EQ(inst->pen(kOfxInteractActionPenDown, 0, OfxPointD{22, 29}), kOfxStatOK);
    ASSERT_EQ(inst->pen(kOfxInteractActionPenMotion, 0, OfxPointD{27, 25}), kOfxStatOK);
    // The pen has travelled (32 - 22, 21 - 29) = (10, -8) in all, so the centre moves from (20,
    // 30) to (30, 22). Jumping to the pen would give (32, 21), so the offset of the grab must be
    // kept.
    ASSERT_EQ(inst->pen(kOfxInteractActionPenUp, 0, OfxPointD{32, 21}), kOfxStatOK);
    double x = 0, y = 0;
    // The lookup returns a general parameter, and the cast gives access to the call that reads
    // both coordinates.
    ASSERT_EQ(dynamic_cast<OH::Param::Double2DInstance*>(inst->param("center"))->get(x, y), kOfxStatOK);
    EXPECT_EQ(x, 30);
    EXPECT_EQ(y, 22);
}

}  // namespace
