#include "render/render_frame.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "blur/rotation_blur.h"
#include "blur/zoom_blur.h"
#include "host/host_memory.h"
#include "host/param_indices.h"
#include "render/pack_result.h"
#include "render/stage_times.h"
#include "render/unpack_source.h"
#include "variation/length_map.h"
#include "variation/object_sizer.h"
#include "variation/opacity_mask.h"

namespace {

// The five planes of one render. `release` gives them back in allocation
// order; the buffers' own guards cover early returns and exceptions.
struct RenderPlanes {
    HostBuffer<float> source;
    HostBuffer<float> accum;
    HostBuffer<float> length_map;
    HostBuffer<uint8_t> opacity_mask;
    HostBuffer<float> size_map;

    bool allocate(PF_InData* in_data, int64_t pixels) {
        return source.allocate(in_data, pixels * 4) && accum.allocate(in_data, pixels * 4) &&
               length_map.allocate(in_data, pixels) && opacity_mask.allocate(in_data, pixels) &&
               size_map.allocate(in_data, pixels);
    }
    void release() {
        source.release();
        accum.release();
        length_map.release();
        opacity_mask.release();
        size_map.release();
    }
};

// The Noise Layer's record: checked in exactly once after a check-out was
// tried, also when an exception leaves the render.
struct NoiseLayerCheckout {
    PF_InData* in_data = nullptr;
    PF_ParamDef param{};
    bool pending_checkin = false;

    PF_Err checkout(PF_InData* in) {
        in_data = in;
        std::memset(&param, 0, sizeof(param));
        pending_checkin = true;
        return in_data->inter.checkout_param(in_data->effect_ref, PARAM_NOISE_LAYER, in_data->current_time,
                                             in_data->time_step, in_data->time_scale, &param);
    }
    PF_Err checkin() {
        if (!pending_checkin) {
            return PF_Err_NONE;
        }
        pending_checkin = false;
        return in_data->inter.checkin_param(in_data->effect_ref, &param);
    }
    ~NoiseLayerCheckout() { checkin(); }
};

// A layer is used only when its world has the size of the effect's own
// layer at the frame's resolution.
bool noise_layer_matches(const PF_InData* in_data, const PF_EffectWorld& layer, float downsample) {
    if (layer.data == nullptr) {
        return false;  // no layer chosen
    }
    const float want_height = std::ceil(static_cast<float>(in_data->height) * downsample);
    const float want_width = std::ceil(static_cast<float>(in_data->width) * downsample);
    return static_cast<float>(layer.height) == want_height && static_cast<float>(layer.width) == want_width;
}

}  // namespace

template <typename Pixel>
PF_Err render_frame(PF_InData* in_data, PF_EffectWorld* input, PF_EffectWorld* output, RenderContext& ctx) {
    PF_Err err = in_data->utils->copy(in_data->effect_ref, input, output, nullptr, nullptr);
    if (err != PF_Err_NONE) {
        return err;
    }

    ctx.in_data = in_data;
    ctx.input = input;
    ctx.output = output;
    ctx.center_x -= static_cast<float>(input->origin_x);
    ctx.center_y -= static_cast<float>(input->origin_y);
    ctx.downsample =
        static_cast<float>(in_data->downsample_x.num) / static_cast<float>(in_data->downsample_x.den);
    ctx.noise_thickness = ctx.noise_thickness * ctx.downsample;

    if (ctx.outer_strength == 0 && ctx.inner_strength == 0 && ctx.inner_edge_fade == 0 &&
        ctx.outer_edge_fade == 0) {
        return PF_Err_NONE;  // nothing to blur: the output is the copy
    }

    // Every stage addresses the planes with 32-bit element indices and walks
    // the output with the input's row length: refuse what they cannot hold.
    const int32_t width = input->width;
    const int32_t height = input->height;
    if (width < 0 || height < 0 || output->width != width || output->height != height) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    const int64_t pixels = static_cast<int64_t>(width) * height;
    if (pixels * 4 > std::numeric_limits<int32_t>::max()) {
        return PF_Err_OUT_OF_MEMORY;
    }

    RenderPlanes planes;
    if (!planes.allocate(in_data, pixels)) {
        planes.release();
        return PF_Err_OUT_OF_MEMORY;
    }
    ctx.source = planes.source.data;
    ctx.accum = planes.accum.data;
    ctx.length_map = planes.length_map.data;
    ctx.size_map = planes.size_map.data;

    {
        StageTimer timer(Stage::UNPACK);
        unpack_source<Pixel>(ctx, *input);
    }

    NoiseLayerCheckout layer;
    if (ctx.noise_type == NOISE_LAYER) {
        err = layer.checkout(in_data);
        if (err != PF_Err_NONE) {
            layer.checkin();
            planes.release();
            return err;
        }
        ctx.noise_layer = &layer.param.u.ld;
        if (!noise_layer_matches(in_data, layer.param.u.ld, ctx.downsample)) {
            ctx.noise_layer = nullptr;  // not used, yet checked in at the end
        }
    } else {
        StageTimer timer(Stage::NOISE_SOURCE);
        err = build(ctx.noise_field, in_data, width, height, ctx.noise_thickness, ctx.noise_offset,
                    ctx.noise_seed);
        if (err != PF_Err_NONE) {
            planes.release();
            return err;
        }
        ctx.noise_smooth = ctx.noise_type == NOISE_SMOOTH;
    }

    if (ctx.size_variation_on) {
        StageTimer timer(Stage::SIZE_MAP);
        build_opacity_mask(ctx, planes.opacity_mask.data);
        ObjectSizer sizer{in_data, 0};
        err = measure(sizer, planes.opacity_mask.data, ctx.size_map, width, height);
        ctx.size_map_max = static_cast<float>(sizer.max_size);
    } else {
        StageTimer timer(Stage::SIZE_MAP);
        for (int64_t i = 0; i < pixels; ++i) {
            ctx.size_map[i] = 1.0f;
        }
        ctx.size_map_max = 1.0f;
    }

    if (err == PF_Err_NONE) {
        {
            StageTimer timer(Stage::LENGTH_MAP);
            build_length_map<Pixel>(ctx);
        }
        if (ctx.blur_type == BLUR_ZOOM) {
            ZoomBlur zoom;
            init(zoom);
            set_step(zoom, ctx.quality_step);
            err = run(zoom, ctx);
        } else if (ctx.blur_type == BLUR_ROTATION) {
            RotationBlur rotation;
            init(rotation);
            set_step(rotation, ctx.quality_step);
            err = run(rotation, ctx);
        }
    }
    if (err == PF_Err_NONE) {
        StageTimer timer(Stage::PACK);
        pack_result<Pixel>(ctx, *output);
    }

    planes.release();
    if (ctx.noise_type == NOISE_LAYER) {
        layer.checkin();
    } else {
        release(ctx.noise_field);
    }
    return err;
}

template PF_Err render_frame<PF_Pixel8>(PF_InData*, PF_EffectWorld*, PF_EffectWorld*, RenderContext&);
template PF_Err render_frame<PF_Pixel16>(PF_InData*, PF_EffectWorld*, PF_EffectWorld*, RenderContext&);
template PF_Err render_frame<PF_PixelFloat>(PF_InData*, PF_EffectWorld*, PF_EffectWorld*, RenderContext&);
