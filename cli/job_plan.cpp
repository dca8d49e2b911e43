// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "cli/job_plan.h"

#include <sys/stat.h>

#include <cstdio>

#include "cli/cli_error.h"
#include "cli/sequence.h"

Media media_of(const std::string& path) {
    if (is_video_path(path)) {
        return Media::VIDEO;
    }
    return has_frame_slot(path) ? Media::SEQUENCE : Media::IMAGE;
}

namespace {

// INPUT: a file that exists under the name given is that file, whatever
// its name holds ("in#1.png"); otherwise a frame slot makes it a sequence.
Media input_media(const std::string& path) {
    struct stat st {};
    if (!is_video_path(path) && ::lstat(path.c_str(), &st) == 0) {
        return Media::IMAGE;
    }
    return media_of(path);
}

// OUTPUT: the output of a still is the file named, whatever its name holds
// ("pic#1.png"); only an animation's output is a pattern.
Media output_media(const std::string& path, bool animation) {
    const Media media = media_of(path);
    if (media == Media::SEQUENCE) {
        if (!animation) {
            return Media::IMAGE;
        }
        check_frame_slot(path, "output");
    }
    return media;
}

}  // namespace

JobPlan plan_job(const Options& o, const std::string& input, const std::string& output) {
    JobPlan plan;
    plan.input = input_media(input);
    const FrameRange* wanted = o.frames ? &*o.frames : nullptr;
    switch (plan.input) {
        case Media::VIDEO: {
            plan.video = probe_video(input, "input");
            if (plan.video.lost_frames > 0) {
                char at[32];
                std::snprintf(at, sizeof at, "%.3f", plan.video.first_lost);
                const std::string damage = "input '" + input + "': " + std::to_string(plan.video.lost_frames) +
                                           (plan.video.lost_frames == 1 ? " frame does" : " frames do") +
                                           " not decode (damage; the first at " + at + " s)";
                if (!o.allow_damaged) {
                    throw CliError{damage + "; --allow-damaged renders the frames that decode"};
                }
                std::fprintf(stderr, "qel-render: warning: %s; rendering the %lld that decode\n",
                             one_line(damage).c_str(), static_cast<long long>(plan.video.frames));
            }
            const FrameRange all{1, static_cast<int>(std::min<int64_t>(plan.video.frames, kMostFrames))};
            if (plan.video.frames > kMostFrames) {
                throw CliError{"input '" + input + "': " + std::to_string(plan.video.frames) +
                               " frames, more than the " + std::to_string(kMostFrames) +
                               " an animation may have (pick some with --frames A-B)"};
            }
            if (wanted != nullptr && !all.contains(*wanted)) {
                throw CliError{"--frames " + range_text(*wanted) + ": input '" + input + "' has frames 1 to " +
                               std::to_string(all.last)};
            }
            plan.frames = wanted != nullptr ? *wanted : all;
            plan.animation = true;
            plan.fps_num = plan.video.fps_num;
            plan.fps_den = plan.video.fps_den;
            break;
        }
        case Media::SEQUENCE:
            plan.frames = find_sequence(input, "input", wanted);
            plan.animation = true;
            break;
        case Media::IMAGE:
            plan.animation = wanted != nullptr;
            plan.frames = wanted != nullptr ? *wanted : FrameRange{1, 1};
            break;
    }
    plan.output = output_media(output, plan.animation);
    if (o.fps_num > 0 && plan.input == Media::VIDEO) {
        throw CliError{"--fps: a video INPUT's frames keep its own rate, " + std::to_string(plan.fps_num) + "/" +
                       std::to_string(plan.fps_den) + " (--fps is for stills and image sequences)"};
    }
    if (o.fps_num > 0) {
        plan.fps_num = o.fps_num;
        plan.fps_den = o.fps_den;
    }

    if (plan.animation && plan.output == Media::IMAGE) {
        throw CliError{"an animation needs a frame number in OUTPUT (a # run: out_####.png, or %04d) or a video "
                       "OUTPUT (.mp4, .mov, .mkv, .webm)"};
    }
    if (!plan.animation && plan.output == Media::VIDEO) {
        throw CliError{"a video OUTPUT needs frames: --frames N, an image sequence or a video INPUT"};
    }
    if (plan.output != Media::VIDEO && !o.codec.empty()) {
        throw CliError{"--codec is for a video OUTPUT (.mp4, .mov, .mkv, .webm)"};
    }
    if (plan.output != Media::VIDEO && o.fps_num > 0) {
        throw CliError{"--fps is for a video OUTPUT (.mp4, .mov, .mkv, .webm)"};
    }
    plan.render = plan.frames;
    if (o.chunk) {
        if (!plan.animation) {
            throw CliError{"--chunk needs an animation: --frames N, an image sequence or a video INPUT"};
        }
        if (plan.output == Media::VIDEO) {
            throw CliError{"--chunk renders frames into an image sequence OUTPUT; a video is written whole"};
        }
        if (!plan.frames.contains(*o.chunk)) {
            throw CliError{"--chunk " + range_text(*o.chunk) + " is outside the animation's frames " +
                           range_text(plan.frames)};
        }
        plan.render = *o.chunk;
    }
    if (o.skip_existing && plan.output == Media::VIDEO) {
        throw CliError{"--skip-existing leaves finished frames of an image sequence alone; a video is written whole"};
    }
    return plan;
}
