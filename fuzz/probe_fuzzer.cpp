// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// libFuzzer entry for the video probe's reading of ffprobe's output: the
// input is a stream listing, a NUL byte, and a per-frame listing. The
// stream listing is read as the probe reads it; the frame listing is read
// for the video it described (or for 3 frames at 25 fps where it described
// none). A refusal is a CliError; the sanitizers report everything else.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/cli_error.h"
#include "cli/video_file.h"

namespace {

[[noreturn]] void broken(const std::string& what) {
    std::fprintf(stderr, "qel fuzz: %s\n", what.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t nul = input.find('\0');
    const std::string streams = input.substr(0, nul);
    const std::string frames = nul == std::string::npos ? std::string() : input.substr(nul + 1);
    VideoInfo info;
    try {
        info = parse_probe_streams(streams, "clip.mp4", "input");
        if (info.width < 1 || info.height < 1 || info.fps_num < 1 || info.fps_den < 1 || info.frames < 1) {
            broken("a video read with a size, rate or count of none");
        }
    } catch (const CliError&) {
        info = VideoInfo{};
        info.width = 16;
        info.height = 16;
        info.frames = 3;
        info.fps_num = 25;
    }
    parse_frame_times(frames, info);
    if (!info.ticks.empty() && static_cast<int64_t>(info.ticks.size()) != info.frames) {
        broken("frame times for " + std::to_string(info.ticks.size()) + " frames of " + std::to_string(info.frames));
    }
    if (info.lost_frames < 0) broken("a negative count of lost frames");
    return 0;
}
