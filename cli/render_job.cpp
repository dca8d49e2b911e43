#include "cli/render_job.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "cli/animation.h"
#include "cli/cli_error.h"
#include "cli/downsample.h"
#include "cli/effect_driver.h"
#include "cli/image_io.h"
#include "cli/memory_limit.h"
#include "cli/output_file.h"
#include "cli/param_values.h"
#include "cli/pixel_mapping.h"
#include "cli/progress.h"
#include "cli/stats.h"
#include "hostapi/param_indices.h"
#include "render/noise_layer.h"

#ifndef QEL_VERSION
#define QEL_VERSION "unknown"
#endif

namespace {

using Clock = std::chrono::steady_clock;

void warn(const std::string& text) { std::fprintf(stderr, "qel-render: warning: %s\n", one_line(text).c_str()); }

// Bytes per pixel of the effect's planes for one frame (colour and
// accumulation in float RGBA, three float or byte maps), and of a frame
// being written (its image in float file units and its samples).
constexpr uint64_t kEffectPlaneBytes = 44;
constexpr uint64_t kWriteBytes = 32;

int noise_type_of(const std::vector<ParamValue>& values, const ParamTable& table) {
    if (const ParamValue* v = find_value(values, PARAM_NOISE_TYPE)) {
        return v->choice;
    }
    const DeclaredParam* p = find_param(table, PARAM_NOISE_TYPE);
    return p ? p->def.u.pd.dephault : 0;
}

}  // namespace

int run_render_job(const Options& o, hostcore::Host& host) {
    if (o.help) {
        std::fputs(help_text(start_effect(host, FrameSize{1920, 1080, 1})).c_str(), stdout);
        return 0;
    }
    if (o.version) {
        std::printf("qel-render %s\n", QEL_VERSION);
        return 0;
    }
    if (o.about || o.list_params) {
        if (o.about) {
            std::printf("%s\n", about_text(host).c_str());
        }
        if (o.list_params) {
            const ParamTable table = start_effect(host, FrameSize{1920, 1080, 1});
            std::fputs(list_params_text(table).c_str(), stdout);
        }
        return 0;
    }
    if (o.positional.size() != 2) {
        throw CliError{"expected INPUT and OUTPUT (see --help)"};
    }
    const std::string& input_path = o.positional[0];
    const std::string& output_path = o.positional[1];
    const bool animation = o.frames > 0;
    if (animation && !has_frame_slot(output_path)) {
        throw CliError{"--frames needs a frame number in OUTPUT: a # run (out_####.png) or %04d"};
    }
    const int frames = animation ? o.frames : 1;
    const uint64_t memory_limit = memory_limit_bytes(o.memory_limit_mb);

    // Everything the command line says is checked before any file is read:
    // the parameter values against the effect's declarations (which do not
    // depend on the layer's size), and the output.
    RenderStats stats;
    const auto job_start = Clock::now();
    auto start = Clock::now();
    const ParamTable table = start_effect(host, FrameSize{1920, 1080, o.downsample});
    const std::vector<ParamValue> values = resolve_param_values(o.params, table);
    add_time(stats, "effect setup", seconds_since(start));
    for (const ParamValue& v : values) {
        if (v.animated && !animation) {
            throw CliError{"--" + v.option + ": START:END needs --frames N"};
        }
    }
    const std::string first_path = frame_path(output_path, 1);
    plan_output(first_path, o.depth != 0 ? o.depth : 8);
    OutputChecks frame_outputs;
    for (int frame = 2; frame <= frames; ++frame) {
        frame_outputs.check(frame_path(output_path, frame));
    }

    start = Clock::now();
    PixelImage source = read_image(input_path, "input", memory_limit);
    add_time(stats, "read input", seconds_since(start));
    for (const std::string& note : source.notes) {
        warn("input '" + input_path + "': " + note);
    }
    const int depth = o.depth != 0 ? o.depth : depth_for(source.kind);
    const OutputPlan plan = plan_output(first_path, depth);
    const FrameSize size{source.width, source.height, o.downsample};
    const int width = (source.width + o.downsample - 1) / o.downsample;
    const int height = (source.height + o.downsample - 1) / o.downsample;
    check_output_size(first_path, plan, width, height);
    const ImageWindows windows = downsample_windows(source.windows, o.downsample);
    if (!windows.whole_frame() && !plan.windows) {
        warn("input '" + input_path + "': its pixels (" + std::to_string(source.width) + " x " +
             std::to_string(source.height) + " at " + std::to_string(source.windows.x) + ", " +
             std::to_string(source.windows.y) + ") lie in a larger or shifted frame, which " + plan.format +
             " files do not hold: the output is those pixels alone");
    }

    // The noise layer: read like the input, at the same depth and resolution.
    hostcore::World noise_world;
    const hostcore::World* noise_layer = nullptr;
    if (const ParamValue* v = find_value(values, PARAM_NOISE_LAYER)) {
        start = Clock::now();
        PixelImage layer = read_image(v->file, "noise layer", memory_limit);
        for (const std::string& note : layer.notes) {
            warn("noise layer '" + v->file + "': " + note);
        }
        if (o.downsample > 1) {
            layer = downsample_image(layer, o.downsample);
        }
        noise_world = world_from_image(layer, depth);
        noise_layer = &noise_world;
        add_time(stats, "read noise layer", seconds_since(start));
        if (!noise_layer_fits(noise_world.world, size.layer_width, size.layer_height,
                              1.0f / static_cast<float>(size.downsample))) {
            warn("noise layer '" + v->file + "' is " + std::to_string(layer.width) + "x" +
                 std::to_string(layer.height) + ", not the size of the input at this resolution; "
                 "the effect does not use it (noise 0)");
        }
    }
    const int noise_type = noise_type_of(values, table);
    if (noise_layer != nullptr && noise_type != NOISE_LAYER) {
        warn("--noise-layer is used only with --noise-type layer");
    }
    if (noise_layer == nullptr && noise_type == NOISE_LAYER) {
        warn("--noise-type layer without --noise-layer: the effect uses noise 0");
    }
    if (!plan.note.empty()) {
        std::fprintf(stderr, "qel-render: %s\n", one_line(plan.note).c_str());
    }

    // What the render holds besides the effect's own memory: the input and
    // output worlds (and the noise layer's), and while a frame is written
    // its image in file units and samples. The effect gets what is left of
    // the limit, handed out by the host as it asks.
    const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    const uint64_t world_bytes = pixels * static_cast<uint64_t>(depth / 2);
    const uint64_t held = 2 * world_bytes + noise_world.storage.size();
    const uint64_t least = held + pixels * std::max<uint64_t>(kEffectPlaneBytes, kWriteBytes);
    if (least > memory_limit) {
        throw CliError{"rendering " + std::to_string(width) + " x " + std::to_string(height) + " pixels at " +
                       std::to_string(depth) + " bits needs at least " + std::to_string(megabytes(least)) +
                       " MB, more than " + memory_limit_text(memory_limit)};
    }
    host.max_total_handle_bytes = memory_limit - held;

    start = Clock::now();
    hostcore::World input = o.downsample > 1 ? world_from_image(downsample_image(source, o.downsample), depth)
                                              : world_from_image(source, depth);
    source.rgba = Samples();  // not needed any more: its memory serves the render
    add_time(stats, "prepare input", seconds_since(start));

    const Progress progress = start_progress(animation ? frames : 0);
    for (int frame = 1; frame <= frames; ++frame) {
        try {
            start = Clock::now();
            set_frame_params(host, values, frame, frames, size, noise_layer);
            if (frame == 1 && host.update_params_ui() != PF_Err_NONE) {
                warn("the effect's parameter UI update failed");
            }
            add_time(stats, "set parameters", seconds_since(start));

            hostcore::World output = hostcore::make_world(depth, input.world.width, input.world.height);
            try {
                render_with_effect(host, input, output, stats);
            } catch (const CliError& e) {
                if (host.largest_refused_request() == 0) {
                    throw;
                }
                throw CliError{"rendering " + std::to_string(width) + " x " + std::to_string(height) +
                               " pixels needs more than " + memory_limit_text(memory_limit) + ": the effect's request for a further " +
                               std::to_string(megabytes(host.largest_refused_request())) + " MB was refused"};
            }

            start = Clock::now();
            const std::string path = animation ? frame_path(output_path, frame) : output_path;
            PixelImage result = image_from_world(output, plan.kind);
            result.windows = windows;
            write_image(path, result, plan);
            add_time(stats, "write output", seconds_since(start));
            show_progress(progress, frame, seconds_since(job_start));
        } catch (const CliError& e) {
            end_progress(progress);
            if (frame == 1) {
                throw;
            }
            const std::string kept = frame == 2 ? "frame 1 of " + std::to_string(frames) + " is"
                                                : "frames 1 to " + std::to_string(frame - 1) + " of " +
                                                      std::to_string(frames) + " are";
            throw CliError{e.message + "; " + kept + " written and kept"};
        }
    }
    end_progress(progress);
    add_time(stats, "total", seconds_since(job_start));
    if (o.stats) {
        std::fputs(stats_text(stats).c_str(), stderr);
        std::fputs(effect_stages_text().c_str(), stderr);
    }
    return 0;
}
