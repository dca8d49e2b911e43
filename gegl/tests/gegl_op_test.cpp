// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// qel:radial-blur driven through GEGL in this process, the module loaded
// from the build folder: the properties GEGL lists, renders through GEGL
// graphs against the effect driven directly by an effect session on the
// same floats (bit for bit), frames from one pixel to 8K wide, values at
// and beyond their ends, an input GEGL cannot give a frame of, and graphs on
// several threads at once. The sanitizer build runs it too.
#include <gegl-plugin.h>
#include <gegl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "embed/effect_session.h"
#include "embed/pixels.h"
#include "gegl/gegl_props.h"
#include "host/entry_point.h"
#include "host/params.h"

#if defined(__SANITIZE_ADDRESS__)
// What GEGL's start-up allocates (its modules' constructors, babl's
// extensions) it keeps for the whole process: not leaks of the operation,
// whose own allocations are checked. Stacks through GEGL's libraries, built
// without frame pointers, need the slow unwinder to reach gegl_init.
extern "C" __attribute__((used)) const char* __lsan_default_suppressions() { return "leak:gegl_init\n"; }
extern "C" __attribute__((used)) const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
#endif

namespace {

constexpr const char* kFormat = "R'G'B'A float";

// GEGL started once for the operation's tests, with the module from the
// build folder; the memory cap of a frame set before the module reads it.
class GeglOperation : public testing::Test {
public:
    static void SetUpTestSuite() {
        g_setenv("QEL_MEMORY_LIMIT_MB", "4096", TRUE);
        gegl_init(nullptr, nullptr);
        gegl_load_module_directory(QEL_GEGL_MODULE_DIR);
    }
    static void TearDownTestSuite() { gegl_exit(); }
};

// A property setting as a user gives it: the property's name and value.
using Setting = std::vector<std::pair<std::string, double>>;

// Straight RGBA floats with shapes of several sizes and soft edges on
// transparency (colour kept under no alpha), values beyond 1 in places.
std::vector<float> pattern(int width, int height, int seed = 0) {
    std::vector<float> p(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            float* px = &p[(static_cast<size_t>(y) * width + x) * 4];
            const float fx = (x + 0.5f) / static_cast<float>(width), fy = (y + 0.5f) / static_cast<float>(height);
            const float d = std::hypot(fx - 0.35f, fy - 0.45f);
            px[0] = std::fmod(fx * 1.7f + static_cast<float>(seed) * 0.13f, 1.25f);
            px[1] = 0.2f + 0.6f * fy;
            px[2] = std::fmod(static_cast<float>(x * 7 + y * 3 + seed) * 0.01f, 1.0f);
            float a = d < 0.2f ? 1.0f : d < 0.26f ? (0.26f - d) / 0.06f : 0.0f;
            if (fx > 0.7f && fx < 0.8f && fy > 0.1f && fy < 0.9f) {
                a = 1.0f;
                px[0] = 2.5f;  // a light brighter than white
            }
            px[3] = a;
        }
    }
    return p;
}

GeglBuffer* buffer_of(const std::vector<float>& pixels, const GeglRectangle& r) {
    GeglBuffer* b = gegl_buffer_new(&r, babl_format(kFormat));
    gegl_buffer_set(b, &r, 0, babl_format(kFormat), pixels.data(), GEGL_AUTO_ROWSTRIDE);
    return b;
}

std::vector<float> floats_of(GeglBuffer* b, const GeglRectangle& r) {
    std::vector<float> out(static_cast<size_t>(r.width) * r.height * 4);
    gegl_buffer_get(b, &r, 1.0, babl_format(kFormat), out.data(), GEGL_AUTO_ROWSTRIDE, GEGL_ABYSS_NONE);
    return out;
}

// Sets a property by name, as the type of its GParamSpec takes it.
void set_property(GeglNode* node, const std::string& name, double value) {
    GParamSpec* spec = gegl_node_find_property(node, name.c_str());
    ASSERT_NE(spec, nullptr) << name;
    GValue v = G_VALUE_INIT;
    g_value_init(&v, spec->value_type);
    if (spec->value_type == G_TYPE_INT) {
        g_value_set_int(&v, static_cast<gint>(value));
    } else if (spec->value_type == G_TYPE_DOUBLE) {
        g_value_set_double(&v, value);
    } else if (spec->value_type == G_TYPE_BOOLEAN) {
        g_value_set_boolean(&v, value != 0);
    } else {
        g_value_set_enum(&v, static_cast<gint>(value));
    }
    gegl_node_set_property(node, name.c_str(), &v);
    g_value_unset(&v);
}

double get_property(GeglNode* node, const std::string& name) {
    GParamSpec* spec = gegl_node_find_property(node, name.c_str());
    GValue v = G_VALUE_INIT;
    g_value_init(&v, spec->value_type);
    gegl_node_get_property(node, name.c_str(), &v);
    double out = 0;
    if (spec->value_type == G_TYPE_INT) {
        out = g_value_get_int(&v);
    } else if (spec->value_type == G_TYPE_DOUBLE) {
        out = g_value_get_double(&v);
    } else if (spec->value_type == G_TYPE_BOOLEAN) {
        out = g_value_get_boolean(&v);
    } else {
        out = g_value_get_enum(&v);
    }
    g_value_unset(&v);
    return out;
}

// The input (at `r`, and a noise layer when given) through qel:radial-blur
// with `setting`, written into a new buffer over `r`.
std::vector<float> render_with_gegl(const std::vector<float>& in, const GeglRectangle& r, const Setting& setting,
                                    const std::vector<float>* noise = nullptr) {
    GeglNode* graph = gegl_node_new();
    GeglBuffer* input = buffer_of(in, r);
    GeglBuffer* aux = noise != nullptr ? buffer_of(*noise, r) : nullptr;
    GeglBuffer* output = nullptr;
    GeglNode* source = gegl_node_new_child(graph, "operation", "gegl:buffer-source", "buffer", input, nullptr);
    GeglNode* blur = gegl_node_new_child(graph, "operation", "qel:radial-blur", nullptr);
    GeglNode* sink = gegl_node_new_child(graph, "operation", "gegl:buffer-sink", "buffer", &output, nullptr);
    for (const auto& [name, value] : setting) {
        set_property(blur, name, value);
    }
    gegl_node_link_many(source, blur, sink, nullptr);
    if (aux != nullptr) {
        GeglNode* layer = gegl_node_new_child(graph, "operation", "gegl:buffer-source", "buffer", aux, nullptr);
        gegl_node_connect_to(layer, "output", blur, "aux");
    }
    gegl_node_process(sink);
    std::vector<float> out;
    if (output != nullptr) {
        out = floats_of(output, r);
        g_object_unref(output);
    }
    g_object_unref(graph);
    g_object_unref(input);
    if (aux != nullptr) {
        g_object_unref(aux);
    }
    return out;
}

// The effect's values for a setting, worked out here from the declarations
// (not by the module's own conversion).
EffectValues values_of(const Setting& setting, const GeglRectangle& r) {
    EffectValues v;
    // Off the middle, the Center is where center-x and center-y say (0, 0 unless set).
    double center[2] = {-static_cast<double>(r.x), -static_cast<double>(r.y)};
    bool middle = true;
    for (const auto& [name, value] : setting) {
        if (name == "center-middle") {
            middle = value != 0;
        } else if (name == "center-x" || name == "center-y") {
            center[name == "center-x" ? 0 : 1] = value - (name == "center-x" ? r.x : r.y);
        } else {
            std::string short_name = name;
            std::replace(short_name.begin(), short_name.end(), '-', '_');
            const ParamDecl* d = find_param_decl(short_name);
            EXPECT_NE(d, nullptr) << name;
            if (d != nullptr) {
                v.set(d->index, value);
            }
        }
    }
    if (!middle) {
        v.set(PARAM_CENTER, center[0], center[1]);
    }
    return v;
}

std::vector<float> render_with_session(const std::vector<float>& in, const GeglRectangle& r, const Setting& setting,
                                       const std::vector<float>* noise = nullptr) {
    // One session for every reference render of a thread, as a host keeps it.
    thread_local EffectSession session(entryPointFunc);
    const auto view = [&](const std::vector<float>& pixels) {
        PixelView p;
        p.data = const_cast<float*>(pixels.data());
        p.row_bytes = static_cast<std::ptrdiff_t>(r.width) * 16;
        p.width = r.width;
        p.height = r.height;
        p.kind = SampleKind::FLOAT;
        return p;
    };
    hostcore::World input = hostcore::make_world(32, r.width, r.height);
    hostcore::World output = hostcore::make_world(32, r.width, r.height);
    hostcore::World layer;
    world_from_pixels(view(in), input);
    EffectValues values = values_of(setting, r);
    if (noise != nullptr) {
        layer = hostcore::make_world(32, r.width, r.height);
        world_from_pixels(view(*noise), layer);
        values.noise_layer = &layer;
    }
    EXPECT_EQ(session.render(FrameShape{r.width, r.height}, 0, values, input, output), PF_Err_NONE);
    std::vector<float> out(in.size());
    pixels_from_world(output, view(out));
    return out;
}

bool same_floats(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// Counts the warnings of a log domain while alive.
struct WarningCount {
    explicit WarningCount(const char* domain) : domain_(domain) {
        id_ = g_log_set_handler(domain, G_LOG_LEVEL_WARNING, count, this);
    }
    ~WarningCount() { g_log_remove_handler(domain_, id_); }
    static void count(const gchar*, GLogLevelFlags, const gchar* message, gpointer self) {
        auto* w = static_cast<WarningCount*>(self);
        ++w->n;
        w->last = message;
    }
    int n = 0;
    std::string last;

private:
    const char* domain_;
    guint id_ = 0;
};

TEST_F(GeglOperation, ListedWithThePropertiesOfTheDeclarations) {
    ASSERT_TRUE(gegl_has_operation("qel:radial-blur"));
    EffectSession session(entryPointFunc);
    ASSERT_EQ(session.start(FrameShape{64, 64}), PF_Err_NONE);
    const std::vector<GeglProp> props = derive_gegl_props(session);
    guint n = 0;
    GParamSpec** specs = gegl_operation_list_properties("qel:radial-blur", &n);
    ASSERT_EQ(n, props.size());
    for (guint i = 0; i < n; ++i) {
        const GeglProp& p = props[i];
        GParamSpec* s = specs[i];
        SCOPED_TRACE(p.name);
        EXPECT_EQ(g_param_spec_get_name(s), p.name);
        EXPECT_EQ(g_param_spec_get_nick(s), p.label);
        if (GEGL_IS_PARAM_SPEC_DOUBLE(s)) {
            EXPECT_EQ(G_PARAM_SPEC_DOUBLE(s)->minimum, p.min);
            EXPECT_EQ(G_PARAM_SPEC_DOUBLE(s)->maximum, p.max);
            EXPECT_EQ(G_PARAM_SPEC_DOUBLE(s)->default_value, p.dephault);
            EXPECT_EQ(GEGL_PARAM_SPEC_DOUBLE(s)->ui_minimum, p.ui_min);
            EXPECT_EQ(GEGL_PARAM_SPEC_DOUBLE(s)->ui_maximum, p.ui_max);
        } else if (GEGL_IS_PARAM_SPEC_INT(s)) {
            EXPECT_EQ(p.kind, GeglPropKind::INT);
            EXPECT_EQ(G_PARAM_SPEC_INT(s)->minimum, p.min);
            EXPECT_EQ(G_PARAM_SPEC_INT(s)->maximum, p.max);
            EXPECT_EQ(G_PARAM_SPEC_INT(s)->default_value, p.dephault);
            EXPECT_EQ(GEGL_PARAM_SPEC_INT(s)->ui_minimum, p.ui_min);
            EXPECT_EQ(GEGL_PARAM_SPEC_INT(s)->ui_maximum, p.ui_max);
        } else if (G_IS_PARAM_SPEC_BOOLEAN(s)) {
            EXPECT_EQ(G_PARAM_SPEC_BOOLEAN(s)->default_value, p.dephault != 0);
        } else {
            ASSERT_TRUE(G_IS_PARAM_SPEC_ENUM(s));
            GEnumClass* e = G_PARAM_SPEC_ENUM(s)->enum_class;
            EXPECT_EQ(G_PARAM_SPEC_ENUM(s)->default_value, p.dephault);
            ASSERT_EQ(e->n_values, p.choice_nicks.size());
            for (guint c = 0; c < e->n_values; ++c) {
                EXPECT_EQ(e->values[c].value, static_cast<gint>(c + 1));
                EXPECT_EQ(e->values[c].value_nick, p.choice_nicks[c]);
            }
        }
        for (const auto& [key, value] : p.keys) {
            EXPECT_STREQ(gegl_param_spec_get_property_key(s, key.c_str()), value.c_str()) << key;
        }
    }
    g_free(specs);
    EXPECT_STREQ(gegl_operation_get_key("qel:radial-blur", "categories"), "blur");
}

// Through GEGL, each setting gives the floats the effect gives directly for
// the same input and values: zoom, rotation, off the middle (with the input
// away from GEGL's origin), fades, ellipse, variations, a noise layer on the
// aux input, no repeated border, gain.
TEST_F(GeglOperation, RendersAsTheEffectBitForBit) {
    const GeglRectangle at_origin{0, 0, 61, 47};
    const GeglRectangle placed{-13, 29, 61, 47};
    const std::vector<Setting> settings = {
        {{"outer-strength", 30}, {"inner-strength", 8}},
        {{"blur-type", BLUR_ROTATION}, {"outer-strength", 25}, {"center-middle", 0}, {"center-x", 5.5},
         {"center-y", 40.25}},
        {{"outer-strength", 40}, {"outer-edge-fade", 60}, {"inner-strength", 12}, {"inner-edge-fade", 30},
         {"repeat-border", 0}, {"brightness-gain", 1.7}},
        {{"outer-strength", 35}, {"ellipse-ratio", 2.5}, {"ellipse-angle", 33.5}, {"quality", 12.5}},
        {{"outer-strength", 45}, {"size-variation", 70}},
        {{"blur-type", BLUR_ROTATION}, {"outer-strength", 30}, {"noise-variation", 60}, {"noise-type", NOISE_BLOCK},
         {"seed", 17}, {"offset", 90}, {"thickness", 6}},
    };
    const std::vector<float> in = pattern(at_origin.width, at_origin.height);
    for (size_t i = 0; i < settings.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "setting " << i);
        const std::vector<float> expected = render_with_session(in, at_origin, settings[i]);
        EXPECT_FALSE(same_floats(expected, in));
        EXPECT_TRUE(same_floats(render_with_gegl(in, at_origin, settings[i]), expected));
    }
    // The Center counts in GEGL's coordinates: an input placed elsewhere
    // with the Center moved along renders the same frame.
    Setting moved = settings[1];
    moved[3].second += placed.x;
    moved[4].second += placed.y;
    EXPECT_TRUE(same_floats(render_with_gegl(in, placed, moved), render_with_session(in, at_origin, settings[1])));

    // The aux input is the Noise Layer.
    const std::vector<float> noise = pattern(at_origin.width, at_origin.height, 5);
    const Setting layer = {{"outer-strength", 50}, {"noise-variation", 100}, {"noise-type", NOISE_LAYER}};
    const std::vector<float> with_layer = render_with_session(in, at_origin, layer, &noise);
    EXPECT_TRUE(same_floats(render_with_gegl(in, at_origin, layer, &noise), with_layer));
    EXPECT_FALSE(same_floats(with_layer, render_with_session(in, at_origin, layer)));
}

// One pixel to frames as wide and as tall as 8K (thin, at low cost), odd
// sizes, a long strong blur on a tiny frame.
TEST_F(GeglOperation, FramesFromOnePixelTo8KWide) {
    const Setting strong = {{"outer-strength", 2000}, {"inner-strength", 2000}, {"quality", 50},
                            {"outer-edge-fade", 100}, {"noise-variation", 100}};
    const Setting usual = {{"outer-strength", 60}, {"blur-type", BLUR_ROTATION}, {"size-variation", 50}};
    const struct {
        int width, height;
        const Setting* setting;
    } frames[] = {{1, 1, &strong}, {1, 2, &strong}, {2, 1, &usual}, {3, 5, &strong}, {7680, 2, &usual},
                  {2, 4320, &usual}, {1, 1, &usual}};
    for (const auto& f : frames) {
        SCOPED_TRACE(testing::Message() << f.width << " x " << f.height);
        const GeglRectangle r{0, 0, f.width, f.height};
        const std::vector<float> in = pattern(f.width, f.height);
        EXPECT_TRUE(same_floats(render_with_gegl(in, r, *f.setting), render_with_session(in, r, *f.setting)));
    }
}

// A full 8K frame at no blur (the effect copies the frame) comes through
// whole: every conversion and buffer at that size.
TEST_F(GeglOperation, A8KFrameComesThroughWhole) {
    const GeglRectangle r{0, 0, 7680, 4320};
    const std::vector<float> in = pattern(r.width, r.height);
    WarningCount warnings("GEGL");
    const std::vector<float> out = render_with_gegl(in, r, {{"inner-strength", 0}});
    EXPECT_EQ(warnings.n, 0) << warnings.last;
    EXPECT_TRUE(same_floats(out, in));
}

// Every property at either end of its range (the others at a usual
// setting) renders as the effect; beyond them GLib refuses the value (with
// its warning) and the property keeps what it had.
TEST_F(GeglOperation, ValuesAtAndBeyondTheirEnds) {
    EffectSession session(entryPointFunc);
    ASSERT_EQ(session.start(FrameShape{64, 64}), PF_Err_NONE);
    const std::vector<GeglProp> props = derive_gegl_props(session);
    const GeglRectangle r{0, 0, 9, 7};
    const std::vector<float> in = pattern(r.width, r.height);
    for (const int blur_type : {BLUR_ZOOM, BLUR_ROTATION}) {
        for (const GeglProp& p : props) {
            for (const double end : {p.min, p.max}) {
                SCOPED_TRACE(testing::Message() << p.name << " at " << end << ", blur type " << blur_type);
                const Setting s = {{"blur-type", blur_type}, {"outer-strength", 40}, {"inner-strength", 10},
                                   {"center-middle", 0}, {p.name, end}};
                EXPECT_TRUE(same_floats(render_with_gegl(in, r, s), render_with_session(in, r, s)));
            }
        }
    }

    GeglNode* node = gegl_node_new();
    gegl_node_set(node, "operation", "qel:radial-blur", nullptr);
    WarningCount refused("GLib-GObject");
    for (const GeglProp& p : props) {
        if (p.kind == GeglPropKind::BOOLEAN || p.kind == GeglPropKind::CENTER_MIDDLE) {
            continue;
        }
        SCOPED_TRACE(p.name);
        const double before = get_property(node, p.name);
        const int warnings = refused.n;
        const bool whole = p.kind == GeglPropKind::INT || p.kind == GeglPropKind::ENUM;
        // (GLib lets a double a hair beyond an end through; the module holds
        // such a value to the range, see GeglProps.ValuesForAFrame.)
        for (const double beyond : {p.max + 1, p.min - 1}) {
            set_property(node, p.name, beyond);
            EXPECT_EQ(get_property(node, p.name), before);
        }
        if (!whole) {
            set_property(node, p.name, std::nan(""));
            EXPECT_EQ(get_property(node, p.name), before);
        }
        EXPECT_EQ(refused.n, warnings + (whole ? 2 : 3));
    }
    g_object_unref(node);
}

// Every value at its top together makes the effect ask for some 10 GB for a
// tiny frame: beyond the memory cap (4096 MB here), the frame passes
// unchanged and the warning says how much was asked.
TEST_F(GeglOperation, AFrameBeyondTheMemoryCapGoesThroughWithAWarning) {
    EffectSession session(entryPointFunc);
    ASSERT_EQ(session.start(FrameShape{64, 64}), PF_Err_NONE);
    Setting top = {{"center-middle", 0}};
    for (const GeglProp& p : derive_gegl_props(session)) {
        if (p.kind != GeglPropKind::CENTER_MIDDLE && p.name != "noise-type") {
            top.emplace_back(p.name, p.max);
        }
    }
    top.emplace_back("noise-type", NOISE_BLOCK);
    const GeglRectangle r{0, 0, 9, 7};
    const std::vector<float> in = pattern(r.width, r.height);
    WarningCount warnings("GEGL");
    EXPECT_TRUE(same_floats(render_with_gegl(in, r, top), in));
    EXPECT_EQ(warnings.n, 1);
    EXPECT_NE(warnings.last.find("qel:radial-blur: the effect failed smart render with error 4 (out of memory): it "
                                 "asked for a further "),
              std::string::npos)
        << warnings.last;
    EXPECT_NE(warnings.last.find(" MB, beyond the memory cap of 4096 MB for a frame; the frame passes unchanged"),
              std::string::npos)
        << warnings.last;
}

// An infinite input (a colour plane) has no frame: the operation passes it,
// cropped, unchanged and says why.
TEST_F(GeglOperation, AnInputWithoutAFrameGoesThroughWithAWarning) {
    GeglNode* graph = gegl_node_new();
    GeglColor* colour = gegl_color_new("rgba(0.25, 0.5, 0.75, 1.0)");
    GeglNode* plane = gegl_node_new_child(graph, "operation", "gegl:color", "value", colour, nullptr);
    GeglNode* blur = gegl_node_new_child(graph, "operation", "qel:radial-blur", "outer-strength", 40, nullptr);
    GeglNode* crop = gegl_node_new_child(graph, "operation", "gegl:crop", "width", 16.0, "height", 12.0, nullptr);
    GeglBuffer* output = nullptr;
    GeglNode* sink = gegl_node_new_child(graph, "operation", "gegl:buffer-sink", "buffer", &output, nullptr);
    gegl_node_link_many(plane, blur, crop, sink, nullptr);
    WarningCount warnings("GEGL");
    gegl_node_process(sink);
    ASSERT_NE(output, nullptr);
    EXPECT_GE(warnings.n, 1);
    EXPECT_NE(warnings.last.find("qel:radial-blur: an infinite input has no frame to blur; the frame passes "
                                 "unchanged"),
              std::string::npos)
        << warnings.last;
    const std::vector<float> out = floats_of(output, GeglRectangle{0, 0, 16, 12});
    for (size_t i = 0; i < out.size(); i += 4) {
        ASSERT_EQ(std::memcmp(&out[i], &out[0], 4 * sizeof(float)), 0) << "pixel " << i / 4;
    }
    EXPECT_EQ(out[3], 1.0f);
    g_object_unref(output);
    g_object_unref(colour);
    g_object_unref(graph);
}

// Graphs on four threads at once, three rounds each, give what each gives
// alone.
TEST_F(GeglOperation, GraphsOnSeveralThreadsAtOnce) {
    const GeglRectangle r{0, 0, 48, 40};
    const std::vector<Setting> settings = {
        {{"outer-strength", 30}},
        {{"blur-type", BLUR_ROTATION}, {"outer-strength", 20}},
        {{"outer-strength", 50}, {"noise-variation", 80}, {"noise-type", NOISE_BLOCK}},
        {{"inner-strength", 40}, {"ellipse-ratio", 3}},
    };
    const std::vector<float> in = pattern(r.width, r.height);
    std::vector<std::vector<float>> alone;
    for (const Setting& s : settings) {
        alone.push_back(render_with_session(in, r, s));
    }
    std::vector<std::vector<float>> together(settings.size());
    std::vector<int> matches(settings.size(), 0);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < settings.size(); ++i) {
        threads.emplace_back([&, i] {
            for (int round = 0; round < 3; ++round) {
                matches[i] += same_floats(render_with_gegl(in, r, settings[i]), alone[i]) ? 1 : 0;
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    for (size_t i = 0; i < settings.size(); ++i) {
        EXPECT_EQ(matches[i], 3) << "setting " << i;
    }
}

}  // namespace
