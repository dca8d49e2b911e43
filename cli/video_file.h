// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// Video files through the ffmpeg and ffprobe programs: probing an input,
// reading its frames as straight RGBA, and writing rendered frames into a
// new video. ffmpeg runs in its own process with its arguments as a list
// (never through a shell) and every path given as a file: URL, so that no
// file name can read as an option or a protocol. A video is written into a
// temporary file beside the output (output_file.h), put in place only when
// ffmpeg has finished it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cli/output_file.h"
#include "cli/pixel_image.h"

// A video INPUT or OUTPUT by its extension: .mp4, .mov, .mkv or .webm.
bool is_video_path(const std::string& path);

// The codecs --codec takes, for help and messages: "h264, hevc, ...".
std::string video_codec_names();

// How a video's frames are to be shown, carried from an input video to the
// video written from it: the shape of a pixel, the order of the fields of
// an interlaced picture and the colour tags (ffmpeg's names; empty or
// "unknown": not tagged).
struct FrameTags {
    int sar_num = 0;  // the pixel's width : height; 0: not said (square)
    int sar_den = 1;
    std::string field_order;  // "tt", "bb", "tb", "bt"; empty: progressive
    std::string color_space;  // the YUV matrix
    std::string color_primaries;
    std::string color_transfer;
    std::string color_range;  // "tv" or "pc"
};

struct VideoInfo {
    int width = 0;   // as shown: a picture turned a quarter is read turned
    int height = 0;
    int rotation = 0;  // the display rotation the frames are read with, degrees
    int64_t frames = 0;  // as the container counts them
    int fps_num = 0;     // the frame rate, as a fraction
    int fps_den = 1;
    SampleKind kind = SampleKind::UINT8;  // UINT16 for more than 8 bits a sample
    bool alpha = false;
    std::string codec;        // the video codec, as ffmpeg names it
    std::string decoder;      // the decoder to use where not ffmpeg's own choice
    std::string audio_codec;  // the first audio stream's codec; empty without audio
    // Each frame's own time in ticks of tb_num/tb_den seconds, in the order
    // the frames are read; empty when they could not be read.
    std::vector<int64_t> ticks;
    int64_t tb_num = 0;
    int64_t tb_den = 1;
    bool variable = false;   // the frames are not evenly spaced at fps
    // Frames the decoder could not make of their packets (damage), and the
    // time of the first of them, seconds from the first frame.
    int64_t lost_frames = 0;
    double first_lost = 0;
    // The streams past the first video and the first sound, named for the
    // user ("sound track 2 (aac)", "subtitles (mov_text)"): never copied.
    std::vector<std::string> extra_streams;
    double start = 0;        // the first frame's time, seconds
    double audio_start = 0;  // the first sound track's start, seconds
    FrameTags tags;
};

// What the video at `path` holds. Throws CliError naming it as `what`
// ("input") when it cannot be read, holds no video, or no frames.
VideoInfo probe_video(const std::string& path, const std::string& what);

// probe_video's reading of ffprobe's stream listing ("[STREAM]" sections of
// key=value lines): the first video's size, rate, frame count, format, tags
// and rotation (as stored, not yet applied), the first sound track and the
// other streams. Throws CliError naming `path` as `what` as probe_video does.
VideoInfo parse_probe_streams(const std::string& text, const std::string& path, const std::string& what);

// probe_video's reading of ffprobe's per-frame listing (time_base=, pts=,
// best_effort_timestamp= lines) into info's ticks, time base, variable rate
// and lost frames, for info.frames frames at info's rate. Leaves info as it
// is when the listing does not give a usable time for every frame.
void parse_frame_times(const std::string& text, VideoInfo& info);

// A running ffmpeg with pipes to and from it, ended (killed if need be) and
// waited for when destroyed.
class FfmpegProcess {
public:
    // Starts `ffmpeg args...`; `output_fd` >= 0 is handed to it as its fd 3.
    // `script_fd` >= 0 is handed to it as its fd 4.
    FfmpegProcess(const std::vector<std::string>& args, bool feed, bool read, int output_fd, const std::string& path,
                  const std::string& what, int script_fd = -1);
    ~FfmpegProcess();
    FfmpegProcess(const FfmpegProcess&) = delete;
    FfmpegProcess& operator=(const FfmpegProcess&) = delete;

    // Whole writes and reads; false when the pipe ended (ffmpeg stopped).
    bool write_all(const void* data, size_t size);
    // Reads exactly `size` bytes: true; the stream ended first: false, with
    // the bytes read in `got`.
    bool read_exactly(void* data, size_t size, size_t& got);
    // Closes the pipes and waits for it: "" when it ended well, else its
    // last message line or how it ended.
    std::string stop();
    // Its last message line ("" when it said nothing).
    std::string last_message() const;
    // stop(), throwing CliError with the message unless it ended well.
    void finish();

private:
    void wait();

    pid_t pid_ = -1;
    int to_ = -1;       // its standard input
    int from_ = -1;     // its standard output
    int messages_ = -1;  // its standard error, kept in memory
    int status_ = 0;
    std::string path_;
    std::string what_;
};

// The frames of a video, decoded in order, from frame `first` (1 = the
// video's first frame) on.
class VideoReader {
public:
    VideoReader(const std::string& path, const VideoInfo& info, int64_t first, uint64_t max_bytes,
                const std::string& what);
    // The next frame in the file units of info.kind, alpha opaque where the
    // video has none; false after the last frame. Throws CliError.
    bool next(PixelImage& image);

private:
    VideoInfo info_;
    std::string path_;
    std::string what_;
    int64_t skip_ = 0;
    std::vector<unsigned char> raw_;
    FfmpegProcess ffmpeg_;
};

// How a video OUTPUT is written.
struct VideoPlan {
    std::string container;  // "mp4", "mov", "matroska", "webm"
    std::string codec;      // "h264", "hevc", "prores", "ffv1", "vp9"
    std::string pix_fmt;    // the pixel format the codec stores
    SampleKind kind = SampleKind::UINT8;  // the samples handed to ffmpeg
    bool alpha = true;      // false: composited over black
    std::string note;       // one line when the render depth or alpha does not fit
    FrameTags tags;         // the input video's, carried over
    // The frames' own times (a variable rate), in ticks of tb_num/tb_den
    // seconds from the first frame written; empty: evenly at the frame rate.
    std::vector<int64_t> ticks;
    int64_t tb_num = 0;
    int64_t tb_den = 1;
};

// The plan for writing a render of `depth` (8, 16, 32) to `path`: `codec`
// ("" for the container's own) at the deepest pixel format it holds up to
// the render's depth; `audio_codec` (may be "") the audio to be copied.
// Checks the output as check_output does. Throws CliError when the
// container cannot hold the codec or the audio.
VideoPlan plan_video_output(const std::string& path, const std::string& codec, int depth,
                            const std::string& audio_codec);

// The sound copied into a video OUTPUT: the first sound track of `path`,
// from `start` seconds on for `seconds` (0: all of it), times counted from
// the start of the file. The picture starts `picture_delay` seconds after
// the sound (whole clips whose picture starts late).
struct SoundSource {
    std::string path;  // empty: no sound
    double start = 0;
    double seconds = 0;
    double picture_delay = 0;
};

// A video being written. Frames go to ffmpeg as they come; finish() puts
// the finished file in the output's place. Destroyed unfinished, ffmpeg is
// ended and the temporary file removed: nothing is left under the output
// name.
class VideoWriter {
public:
    VideoWriter(const std::string& path, const VideoPlan& plan, int width, int height, int fps_num, int fps_den,
                const SoundSource& sound);
    // The image in the file units of plan.kind. Throws CliError.
    void write(const PixelImage& image);
    void finish();

private:
    std::string path_;
    VideoPlan plan_;
    int width_;
    int height_;
    TemporaryOutput temp_;
    std::vector<unsigned char> raw_;
    struct Descriptor {
        int fd = -1;
        ~Descriptor();
    } script_;  // the filters, when they are too long for a command line
    FfmpegProcess ffmpeg_;
};
