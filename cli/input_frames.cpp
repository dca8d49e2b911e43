// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "cli/input_frames.h"

#include <omp.h>

#include "cli/animation.h"
#include "cli/cli_error.h"
#include "cli/image_io.h"

InputFrames::InputFrames(const JobPlan& plan, const std::string& path, uint64_t memory_limit, int first)
    : media_(plan.input), path_(path), memory_limit_(memory_limit) {
    if (media_ == Media::VIDEO) {
        video_ = std::make_unique<VideoReader>(path, plan.video, first, memory_limit, "input");
        video_next_ = first;
    }
}

InputFrames::~InputFrames() {
    if (next_.valid()) {
        next_.wait();  // a read in flight finishes before what it reads into goes
    }
}

PixelImage InputFrames::read_file(int frame) const {
    return read_image(frame_path(path_, frame), "input", memory_limit_);
}

PixelImage InputFrames::take(int frame, int next) {
    PixelImage image;
    if (media_ == Media::VIDEO) {
        // Frames not rendered (finished before) are decoded and passed over.
        while (video_next_ <= frame) {
            if (!video_->next(image)) {
                throw CliError{"input '" + path_ + "': ends before frame " + std::to_string(frame)};
            }
            ++video_next_;
        }
        return image;
    }
    if (next_frame_ == frame) {
        next_frame_ = -1;
        image = next_.get();
    } else {
        image = read_file(frame);
    }
    if (next >= 0) {
        next_ = std::async(std::launch::async, [this, next] {
            // While this frame renders on every core: a read on one thread
            // alone, not a second team of threads in the render's way.
            omp_set_num_threads(1);
            return read_file(next);
        });
        next_frame_ = next;
    }
    return image;
}
