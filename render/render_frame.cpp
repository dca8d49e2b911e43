// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "render/render_frame.h"

#include <cstdint>
#include <cstring>
#include <limits>

#include "blur/run_blur.h"
#include "hostapi/host_memory.h"
#include "hostapi/param_indices.h"
#include "hostapi/stage_times.h"
#include "render/noise_layer.h"
#include "render/pack_result.h"
#include "render/unpack_source.h"
#include "variation/length_map.h"
#include "variation/object_sizer.h"
#include "variation/opacity_mask.h"

namespace {

// The image planes of one render: the source always, the object sizes only
// with Size Variation on, the length map where it is not one value. The
// result is not held: the blur hands it to the output pixels as it reads it
// back from its polar grid. `release` gives them back in allocation order;
// the buffers' own guards cover early returns and exceptions.
struct RenderPlanes {
    HostBuffer<float> source;
    HostBuffer<float> length_map;
    HostBuffer<uint8_t> opacity_mask;
    HostBuffer<float> size_map;

    bool allocate(PF_InData* in_data, int64_t pixels, bool sizes) {
        return source.allocate(in_data, pixels * 4) &&
               (!sizes || (opacity_mask.allocate(in_data, pixels) && size_map.allocate(in_data, pixels)));
    }
    void release() {
        source.release();
        length_map.release();
        opacity_mask.release();
        size_map.release();
    }
    // The blur has read the image planes into its polar grid: all of them go
    // back before it takes its accumulation planes.
    static void release_read(void* planes) { static_cast<RenderPlanes*>(planes)->release(); }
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

BlurInput blur_input(const RenderContext& ctx, PackTarget& pack) {
    BlurInput in;
    in.in_data = ctx.in_data;
    in.width = ctx.input->width;
    in.height = ctx.input->height;
    in.source = ctx.source;
    in.length_map = ctx.length_map;
    in.length_value = ctx.length_value;
    in.size_map = ctx.size_map;
    in.accum = nullptr;
    in.sink_target = &pack;
    in.blur_type = ctx.blur_type;
    in.center_x = ctx.center_x;
    in.center_y = ctx.center_y;
    in.ellipse_ratio = ctx.ellipse_ratio;
    in.ellipse_angle = ctx.ellipse_angle;
    in.outer_strength = ctx.outer_strength;
    in.inner_strength = ctx.inner_strength;
    in.outer_edge_fade = ctx.outer_edge_fade;
    in.inner_edge_fade = ctx.inner_edge_fade;
    in.repeat_border = ctx.repeat_border;
    in.downsample = ctx.downsample;
    in.quality_step = ctx.quality_step;
    in.size_variation_on = ctx.size_variation_on;
    in.size_variation = ctx.size_variation;
    in.size_map_max = ctx.size_map_max;
    in.kernel_limit = ctx.kernel_limit;
    return in;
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

    // What every stage relies on, checked once: both worlds of one size, and
    // planes whose element indices fit 32 bits.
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
    if (!planes.allocate(in_data, pixels, ctx.size_variation_on)) {
        planes.release();
        return PF_Err_OUT_OF_MEMORY;
    }
    ctx.source = planes.source.data;
    ctx.size_map = planes.size_map.data;  // null with Size Variation off

    {
        StageTimer timer(Stage::UNPACK);
        unpack_source<Pixel>(ctx, *input);
    }

    NoiseLayerCheckout layer;
    NoiseSource noise;
    if (ctx.noise_type == NOISE_LAYER) {
        err = layer.checkout(in_data);
        if (err != PF_Err_NONE) {
            layer.checkin();
            planes.release();
            return err;
        }
        // A layer that cannot be used stays checked out until the end, unread.
        const PF_EffectWorld& world = layer.param.u.ld;
        if (noise_layer_fits(world, in_data->width, in_data->height, ctx.downsample) &&
            noise_layer_holds<Pixel>(world)) {
            ctx.noise_layer = &layer.param.u.ld;
            noise.layer = ctx.noise_layer;
            noise.origin_x = input->origin_x;
            noise.origin_y = input->origin_y;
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
        noise.field = &ctx.noise_field;
        noise.smooth = ctx.noise_smooth;
    }

    // Without Size Variation every object size is 1 and no map is stored.
    ctx.size_map_max = 1.0f;
    if (ctx.size_variation_on) {
        StageTimer timer(Stage::SIZE_MAP);
        build_opacity_mask(ctx.source, width, height, planes.opacity_mask.data);
        ObjectSizer sizer{in_data, 0};
        err = measure(sizer, planes.opacity_mask.data, ctx.size_map, width, height);
        ctx.size_map_max = static_cast<float>(sizer.max_size);
    }

    if (err == PF_Err_NONE) {
        // A length map of one value everywhere is handed to the blur as that
        // value, unstored.
        LengthMap map{nullptr, ctx.size_map,        width,
                      height,  ctx.size_map_max,    ctx.size_variation,
                      ctx.noise_variation};
        ctx.length_map = nullptr;
        ctx.length_value = uniform_length(map);
        if (!length_map_uniform(map, noise)) {
            StageTimer timer(Stage::LENGTH_MAP);
            if (planes.length_map.allocate(in_data, pixels)) {
                map.values = planes.length_map.data;
                build_length_map<Pixel>(map, noise);
                ctx.length_map = map.values;
            } else {
                err = PF_Err_OUT_OF_MEMORY;
            }
        }
    }
    if (err == PF_Err_NONE) {
        // The blur's pixels go straight into the output as it reads them back.
        PackTarget pack{output, ctx.brightness_gain};
        BlurInput in = blur_input(ctx, pack);
        in.sink = pack_pixels<Pixel>;
        in.image_read = RenderPlanes::release_read;
        in.image_read_target = &planes;
        err = run_blur(in);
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
