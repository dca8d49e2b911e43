// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// The frames of an image sequence or a video INPUT, in the order they are
// rendered: a sequence's next file is read while this frame renders, a
// video's frames are decoded in turn by ffmpeg in its own process.
#pragma once

#include <cstdint>
#include <future>
#include <memory>
#include <string>

#include "cli/job_plan.h"
#include "cli/pixel_image.h"
#include "cli/video_file.h"

class InputFrames {
public:
    // A sequence's files or a video's frames from `first` on.
    InputFrames(const JobPlan& plan, const std::string& path, uint64_t memory_limit, int first);
    ~InputFrames();
    InputFrames(const InputFrames&) = delete;
    InputFrames& operator=(const InputFrames&) = delete;

    // The image of `frame`, frames asked for in increasing order; starts
    // reading `next` (a sequence's; -1: none) in the background. Throws
    // CliError.
    PixelImage take(int frame, int next);

private:
    PixelImage read_file(int frame) const;

    Media media_;
    std::string path_;
    uint64_t memory_limit_;
    std::unique_ptr<VideoReader> video_;
    int video_next_ = 0;  // the frame the video reader gives next
    std::future<PixelImage> next_;
    int next_frame_ = -1;
};
