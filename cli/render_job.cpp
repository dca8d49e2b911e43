// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "cli/render_job.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "cli/animation.h"
#include "cli/cli_error.h"
#include "cli/downsample.h"
#include "cli/effect_driver.h"
#include "cli/image_io.h"
#include "cli/input_frames.h"
#include "cli/job_plan.h"
#include "cli/memory_limit.h"
#include "cli/option_docs.h"
#include "cli/output_file.h"
#include "cli/param_values.h"
#include "cli/pixel_mapping.h"
#include "cli/progress.h"
#include "cli/stats.h"
#include "host/kernel_limit_export.h"
#include "cli/video_file.h"
#include "embed/pixels.h"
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


// The frames this run renders, in order: the frames asked for, less those
// whose files are finished when finished frames are left alone. A file is
// finished when it reads whole as an image: an empty or cut-short one (a
// disk that filled, a copy that was stopped) is rendered again.
std::vector<int> frames_to_render(const JobPlan& job, bool skip_existing, const std::string& output,
                                  uint64_t memory_limit) {
    std::vector<int> todo;
    todo.reserve(static_cast<size_t>(job.render.count()));
    for (int frame = job.render.first; frame <= job.render.last; ++frame) {
        const std::string path = job.output == Media::SEQUENCE ? frame_path(output, frame) : output;
        struct stat st {};
        if (skip_existing && job.output != Media::VIDEO && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            try {
                read_image(path, "output", memory_limit);
                continue;
            } catch (const CliError& e) {
                warn(e.message + "; not finished, rendered again");
            }
        }
        todo.push_back(frame);
    }
    return todo;
}

// The sequence frame to read while frame todo[i] renders, or -1.
int next_to_read(const JobPlan& job, const std::vector<int>& todo, size_t i) {
    return job.input == Media::SEQUENCE && i + 1 < todo.size() ? todo[i + 1] : -1;
}

// Where the rendered frames go: image files, or one video.
struct FrameOutput {
    Media media = Media::IMAGE;
    std::string path;        // OUTPUT as given
    std::string first_path;  // the first frame's file
    OutputPlan image;
    VideoPlan video;
    std::unique_ptr<VideoWriter> writer;
    SoundSource sound;  // the input video's sound, copied

    SampleKind kind() const { return media == Media::VIDEO ? video.kind : image.kind; }
    std::string format() const { return media == Media::VIDEO ? video.container : image.format; }
    const std::string& note() const { return media == Media::VIDEO ? video.note : image.note; }
    void start_video(int width, int height, const JobPlan& job) {
        writer = std::make_unique<VideoWriter>(path, video, width, height, job.fps_num, job.fps_den, sound);
    }
    void write(int frame, const PixelImage& result) {
        if (media == Media::VIDEO) {
            writer->write(result);
        } else {
            write_image(media == Media::SEQUENCE ? frame_path(path, frame) : path, result, image);
        }
    }
    void finish_video() { writer->finish(); }
    // An image sequence's frames from `frame` on render at `depth`: planned
    // again, with the note of the new plan.
    void set_depth(int frame, int depth) {
        if (media == Media::VIDEO) {
            return;
        }
        const std::string previous = image.note;
        image = plan_output(media == Media::SEQUENCE ? frame_path(path, frame) : path, depth);
        if (!image.note.empty() && image.note != previous) {
            std::fprintf(stderr, "qel-render: %s\n", one_line(image.note).c_str());
        }
    }
};

FrameOutput plan_frame_output(const JobPlan& job, const Options& o, const std::string& output, int first,
                              int depth) {
    FrameOutput out;
    out.media = job.output;
    out.path = output;
    out.first_path = job.output == Media::SEQUENCE ? frame_path(output, first) : output;
    if (job.output == Media::VIDEO) {
        if (job.input == Media::VIDEO && !job.video.audio_codec.empty()) {
            out.sound.path = o.positional[0];
            // Times from the start of the file, which is where its earlier
            // stream starts.
            const double file_start = std::min(job.video.start, job.video.audio_start);
            if (job.frames.first != 1 || job.frames.last != job.video.frames) {
                // A range: the sound under its frames, at their own times.
                const double frame_seconds = static_cast<double>(job.fps_den) / job.fps_num;
                out.sound.start = job.video.start - file_start + (job.frames.first - 1) * frame_seconds;
                out.sound.seconds = static_cast<double>(job.frames.count()) * frame_seconds;
                if (job.video.variable) {
                    const std::vector<int64_t>& ticks = job.video.ticks;
                    const double tick = static_cast<double>(job.video.tb_num) / static_cast<double>(job.video.tb_den);
                    const auto time = [&](int frame) {
                        return frame <= job.video.frames ? static_cast<double>(ticks[frame - 1] - ticks[0]) * tick
                                                         : static_cast<double>(ticks.back() - ticks[0]) * tick +
                                                               frame_seconds;
                    };
                    out.sound.start = job.video.start - file_start + time(job.frames.first);
                    out.sound.seconds = time(job.frames.last + 1) - time(job.frames.first);
                }
            } else {
                out.sound.picture_delay = job.video.start - file_start;
            }
        }
        out.video = plan_video_output(output, o.codec, depth, job.input == Media::VIDEO ? job.video.audio_codec : "");
        if (job.input == Media::VIDEO) {
            out.video.tags = job.video.tags;
            if (job.video.variable) {
                // A variable rate: each frame keeps its own time.
                out.video.ticks.assign(job.video.ticks.begin() + (job.frames.first - 1),
                                       job.video.ticks.begin() + job.frames.last);
                out.video.tb_num = job.video.tb_num;
                out.video.tb_den = job.video.tb_den;
            }
        }
    } else {
        out.image = plan_output(out.first_path, depth);
    }
    return out;
}

// Every output this run writes, checked before anything is read.
void check_outputs(const JobPlan& job, const Options& o, const std::string& output, const std::vector<int>& todo,
                   int depth) {
    plan_frame_output(job, o, output, todo[0], depth);
    if (job.output == Media::VIDEO) {
        return;
    }
    // An output that is an input file replaces it only when the user says
    // so (--in-place), and then only a frame's own input (read before it is
    // written), never another frame's, which would then be read blurred.
    std::map<std::pair<dev_t, ino_t>, int> inputs;
    if (job.input != Media::VIDEO) {
        for (int frame = job.frames.first; frame <= job.frames.last; ++frame) {
            const std::string input = job.input == Media::SEQUENCE ? frame_path(o.positional[0], frame)
                                                                   : o.positional[0];
            struct stat st {};
            if (::stat(input.c_str(), &st) == 0) {
                inputs.emplace(std::make_pair(st.st_dev, st.st_ino), job.input == Media::SEQUENCE ? frame : 0);
            }
            if (job.input != Media::SEQUENCE) {
                break;
            }
        }
    }
    OutputChecks checks;
    for (int frame : todo) {
        const OutputTarget target = checks.check(job.output == Media::SEQUENCE ? frame_path(output, frame) : output);
        if (!target.exists) {
            continue;
        }
        const auto it = inputs.find({target.existing.st_dev, target.existing.st_ino});
        if (it == inputs.end()) {
            continue;
        }
        if (job.input != Media::SEQUENCE) {
            if (!o.in_place) {
                throw CliError{"output '" + target.path +
                               "' is the input file; not replaced (name another output, or say --in-place)"};
            }
            continue;
        }
        if (it->second != frame) {
            throw CliError{"output '" + target.path + "' is input frame " + std::to_string(it->second) +
                           ", which frame " + std::to_string(frame) + " would replace; write the frames elsewhere"};
        }
        if (!o.in_place) {
            throw CliError{"output '" + target.path + "' is input frame " + std::to_string(frame) +
                           ": OUTPUT names the input frames, which would be replaced (name another OUTPUT, or say "
                           "--in-place)"};
        }
    }
}

// Every frame of an animation has the first frame's size and places its
// pixels in the frame (data window) as the first frame does.
void check_like_first(const PixelImage& image, const PixelImage& first, const std::string& name) {
    if (image.width != first.width || image.height != first.height) {
        throw CliError{"input '" + name + "': " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                       " pixels, not the " + std::to_string(first.width) + " x " + std::to_string(first.height) +
                       " of the first frame"};
    }
    const ImageWindows& w = image.windows;
    const ImageWindows& f = first.windows;
    if (w.x != f.x || w.y != f.y || w.display_x != f.display_x || w.display_y != f.display_y ||
        w.display_width != f.display_width || w.display_height != f.display_height) {
        throw CliError{"input '" + name + "': its pixels lie elsewhere in the frame (data window) than those of the "
                       "first frame"};
    }
}

}  // namespace

int run_render_job(const Options& o, EffectSession& session) {
    if (o.help) {
        std::fputs(help_text(start_effect(session, FrameSize{1920, 1080, 1})).c_str(), stdout);
        return 0;
    }
    if (o.version) {
        std::fputs(version_text(QEL_VERSION).c_str(), stdout);
        return 0;
    }
    if (o.about || o.list_params) {
        if (o.about) {
            std::printf("%s\n", about_text(session).c_str());
        }
        if (o.list_params) {
            const ParamTable table = start_effect(session, FrameSize{1920, 1080, 1});
            std::fputs(list_params_text(table).c_str(), stdout);
        }
        return 0;
    }
    if (o.positional.size() != 2) {
        throw CliError{"expected INPUT and OUTPUT (see --help)"};
    }
    const std::string& input_path = o.positional[0];
    const std::string& output_path = o.positional[1];
    const uint64_t memory_limit = memory_limit_bytes(o.memory_limit_mb);
    if (o.kernels >= 0) {
        qel_limit_kernels(o.kernels);
    }

    // Everything the command line says is checked before any image is read:
    // what INPUT and OUTPUT are and which frames they hold, the parameter
    // values against the effect's declarations (which do not depend on the
    // layer's size), and every output file.
    const JobPlan job = plan_job(o, input_path, output_path);
    RenderStats stats;
    const auto job_start = Clock::now();
    auto start = Clock::now();
    const ParamTable table = start_effect(session, FrameSize{1920, 1080, o.downsample});
    const std::vector<ParamValue> values = resolve_param_values(o.params, table);
    add_time(stats, "effect setup", seconds_since(start));
    for (const ParamValue& v : values) {
        if (v.animated && !job.animation) {
            throw CliError{"--" + v.option +
                           ": START:END and keyframes need an animation (--frames N, an image sequence or a video "
                           "INPUT)"};
        }
    }
    const std::vector<int> todo = frames_to_render(job, o.skip_existing, output_path, memory_limit);
    const int guessed_depth = o.depth != 0 ? o.depth : job.input == Media::VIDEO ? depth_for(job.video.kind) : 8;
    if (!todo.empty()) {
        check_outputs(job, o, output_path, todo, guessed_depth);
    }
    if (o.list_frames) {
        if (!job.animation) {
            throw CliError{"--list-frames: INPUT and OUTPUT make one still, not an animation"};
        }
        std::printf("%d %d\n", job.frames.first, job.frames.last);
        return 0;
    }
    if (todo.empty()) {
        std::fprintf(stderr, "qel-render: frames %s are all written already; nothing to render\n",
                     range_text(job.render).c_str());
        return 0;
    }

    // The animation's first frame gives its size and windows; a chunk
    // or a resumed run that starts later in a sequence reads it for them, so
    // that its files are those of a whole run.
    start = Clock::now();
    PixelImage first_frame;
    const bool first_elsewhere = job.input == Media::SEQUENCE && todo[0] != job.frames.first;
    if (first_elsewhere) {
        first_frame = read_image(frame_path(input_path, job.frames.first), "input", memory_limit);
        first_frame.rgba = Samples();
    }
    std::unique_ptr<InputFrames> input_frames;
    PixelImage source;
    if (job.input == Media::IMAGE) {
        source = read_image(input_path, "input", memory_limit);
    } else {
        input_frames = std::make_unique<InputFrames>(job, input_path, memory_limit, todo[0]);
        source = input_frames->take(todo[0], next_to_read(job, todo, 0));
    }
    add_time(stats, "read input", seconds_since(start));
    const std::string input_name = job.input == Media::SEQUENCE ? frame_path(input_path, todo[0]) : input_path;
    for (const std::string& note : source.notes) {
        warn("input '" + input_name + "': " + note);
    }
    if (!first_elsewhere) {
        first_frame.width = source.width;
        first_frame.height = source.height;
        first_frame.kind = source.kind;
        first_frame.windows = source.windows;
    }
    check_like_first(source, first_frame, input_name);
    // Each frame renders at its own file's depth (a 16-bit frame among 8-bit
    // ones at 16 bits), so that a chunk renders each frame as a whole run
    // does; --depth sets one depth for all. A video is written in the
    // format planned for its first frame.
    const auto depth_of = [&](const PixelImage& image) { return o.depth != 0 ? o.depth : depth_for(image.kind); };
    int depth = depth_of(source);
    FrameOutput out = plan_frame_output(job, o, output_path, todo[0], depth);
    const FrameSize size{source.width, source.height, o.downsample};
    const int width = (source.width + o.downsample - 1) / o.downsample;
    const int height = (source.height + o.downsample - 1) / o.downsample;
    if (out.media != Media::VIDEO) {
        check_output_size(out.first_path, out.image, width, height);
    }
    const ImageWindows windows = downsample_windows(source.windows, o.downsample);
    if (!windows.whole_frame() && !(out.media != Media::VIDEO && out.image.windows)) {
        warn("input '" + input_name + "': its pixels (" + std::to_string(source.width) + " x " +
             std::to_string(source.height) + " at " + std::to_string(source.windows.x) + ", " +
             std::to_string(source.windows.y) + ") lie in a larger or shifted frame, which " + out.format() +
             " files do not hold: the output is those pixels alone");
    }

    // The noise layer: read like the input, at the same depth and resolution.
    // Kept as read where frames may differ in depth.
    hostcore::World noise_world;
    const hostcore::World* noise_layer = nullptr;
    PixelImage noise_image;
    const bool depths_may_differ = o.depth == 0 && job.input == Media::SEQUENCE;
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
        if (depths_may_differ) {
            noise_image = std::move(layer);
        }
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

    // What the render holds besides the effect's own memory: the input and
    // output worlds (and the noise layer's), a sequence's next frame being
    // read, and while a frame is written its image in file units and
    // samples. The effect gets what is left of the limit, handed out by the
    // host as it asks.
    const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    const uint64_t source_pixels = static_cast<uint64_t>(source.width) * static_cast<uint64_t>(source.height);
    const uint64_t next_frame_bytes = job.input == Media::SEQUENCE ? source_pixels * 16 : 0;
    const auto check_memory = [&](int at_depth) {
        const uint64_t world_bytes = pixels * static_cast<uint64_t>(at_depth / 2);
        const uint64_t held = 2 * world_bytes + noise_world.storage.size() + noise_image.rgba.size() * sizeof(float) +
                              next_frame_bytes;
        const uint64_t least = held + pixels * std::max<uint64_t>(kEffectPlaneBytes, kWriteBytes);
        if (least > memory_limit) {
            throw CliError{"rendering " + std::to_string(width) + " x " + std::to_string(height) + " pixels at " +
                           std::to_string(at_depth) + " bits needs at least " + std::to_string(megabytes(least)) +
                           " MB, more than " + memory_limit_text(memory_limit)};
        }
        session.host.max_total_handle_bytes = memory_limit - held;
    };
    check_memory(depth);

    const auto to_world = [&](PixelImage& image, int at_depth) {
        hostcore::World world = o.downsample > 1 ? world_from_image(downsample_image(image, o.downsample), at_depth)
                                                 : world_from_image(image, at_depth);
        image.rgba = Samples();  // not needed any more: its memory serves the render
        return world;
    };
    start = Clock::now();
    hostcore::World input = to_world(source, depth);
    add_time(stats, "prepare input", seconds_since(start));

    if (out.media == Media::VIDEO) {
        out.start_video(width, height, job);
    }
    if (!out.note().empty()) {
        std::fprintf(stderr, "qel-render: %s\n", one_line(out.note()).c_str());
    }
    if (job.input == Media::VIDEO) {
        // Image files hold no sound, which goes without saying; a video
        // holds the first sound track only.
        const std::vector<std::string>& dropped = job.video.extra_streams;
        if (!dropped.empty()) {
            std::string names;
            for (const std::string& d : dropped) names += (names.empty() ? "" : ", ") + d;
            warn("input '" + o.positional[0] + "': not copied to the output: " + names);
        }
    }
    if (job.input == Media::VIDEO && job.video.variable && out.media != Media::VIDEO) {
        warn("the input's frames come at a variable rate; image files keep no times, so a video made from "
             "them runs at one rate (render to a .mp4, .mov or .mkv to keep each frame's time)");
    }
    Progress progress = start_progress(job.animation ? static_cast<int>(todo.size()) : 0);
    for (size_t i = 0; i < todo.size(); ++i) {
        const int frame = todo[i];
        try {
            if (i > 0 && input_frames) {
                start = Clock::now();
                PixelImage next = input_frames->take(frame, next_to_read(job, todo, i));
                check_like_first(next, first_frame, frame_path(input_path, frame));
                add_time(stats, "read input", seconds_since(start));
                if (depth_of(next) != depth) {
                    depth = depth_of(next);
                    if (noise_layer != nullptr) {
                        noise_world = hostcore::World();
                        noise_world = world_from_image(noise_image, depth);
                    }
                    check_memory(depth);
                    out.set_depth(frame, depth);
                }
                start = Clock::now();
                input = to_world(next, depth);
                add_time(stats, "prepare input", seconds_since(start));
            }
            start = Clock::now();
            set_frame_params(session, values, frame, job.frames, size, noise_layer);
            if (i == 0 && session.host.update_params_ui() != PF_Err_NONE) {
                warn("the effect's parameter UI update failed");
            }
            add_time(stats, "set parameters", seconds_since(start));

            // The last frame's output world serves again (every frame has the first one's size).
            fit_world(session.output_world, depth, input.world.width, input.world.height);
            hostcore::World& output = session.output_world;
            try {
                render_with_effect(session, input, output, stats);
            } catch (const CliError& e) {
                if (session.host.largest_refused_request() == 0) {
                    throw;
                }
                throw CliError{"rendering " + std::to_string(width) + " x " + std::to_string(height) +
                               " pixels needs more than " + memory_limit_text(memory_limit) +
                               ": the effect's request for a further " +
                               std::to_string(megabytes(session.host.largest_refused_request())) + " MB was refused"};
            }

            start = Clock::now();
            PixelImage result = image_from_world(output, out.kind());
            result.windows = windows;
            out.write(frame, result);
            add_time(stats, "write output", seconds_since(start));
            show_progress(progress, frame, static_cast<int>(i) + 1, seconds_since(job_start));
        } catch (const CliError& e) {
            end_progress(progress);
            if (i == 0 || out.media == Media::VIDEO) {
                throw;
            }
            const std::string kept = i == 1 ? "frame " + std::to_string(todo[0]) + " is"
                                            : "the " + std::to_string(i) + " frames before it (" +
                                                  std::to_string(todo[0]) + " to " + std::to_string(todo[i - 1]) +
                                                  ") are";
            throw CliError{"frame " + std::to_string(frame) + ": " + e.message + "; " + kept + " written and kept"};
        }
    }
    end_progress(progress);
    if (out.media == Media::VIDEO) {
        start = Clock::now();
        out.finish_video();
        add_time(stats, "write output", seconds_since(start));
    }
    add_time(stats, "total", seconds_since(job_start));
    if (o.stats) {
        std::fputs(stats_text(stats).c_str(), stderr);
        std::fputs(effect_stages_text().c_str(), stderr);
    }
    return 0;
}
