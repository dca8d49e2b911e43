// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// qel-render on video files, through ffmpeg: a clip made here by ffmpeg
// itself is rendered into another video or into numbered images, and what
// comes out is checked with ffprobe.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "cli/animation.h"
#include "cli/image_io.h"
#include "test_support.h"

extern char** environ;

namespace {

// Runs a program (no shell) and gives its standard output; its standard
// error goes to the test's log.
std::string output_of(const std::vector<std::string>& args, int* status = nullptr) {
    int out[2];
    EXPECT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; spawned == 0 && (n = ::read(out[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(out[0]);
    int st = -1;
    if (spawned == 0) ::waitpid(pid, &st, 0);
    if (status != nullptr) *status = spawned == 0 && WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    EXPECT_EQ(spawned, 0) << args[0] << " could not be started";
    return text;
}

void ffmpeg(std::vector<std::string> args) {
    args.insert(args.begin(), {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"});
    int status = -1;
    output_of(args, &status);
    ASSERT_EQ(status, 0) << "ffmpeg could not make the test clip";
}

// ffprobe's "key=value" lines (-of default=noprint_wrappers=1), by key.
std::map<std::string, std::string> key_values(const std::string& text) {
    std::map<std::string, std::string> fields;
    size_t at = 0;
    for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = text.substr(at, end - at);
        if (const size_t eq = line.find('='); eq != std::string::npos) {
            fields[line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    return fields;
}

// ffprobe's view of a stream: codec_name, width, height, r_frame_rate,
// pix_fmt, nb_read_packets.
std::map<std::string, std::string> stream(const std::string& path, const std::string& which) {
    const std::string text = output_of({"ffprobe", "-v", "error", "-count_packets", "-select_streams", which,
                                        "-show_entries",
                                        "stream=codec_name,width,height,r_frame_rate,pix_fmt,nb_read_packets", "-of",
                                        "default=noprint_wrappers=1", path});
    return key_values(text);
}

// The audio packets' checksums: equal when the audio was copied unchanged.
std::string audio_packets(const std::string& path) {
    return output_of({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_data_hash", "md5", "-show_entries",
                      "packet=data_hash", "-of", "csv", path});
}

// A 10-frame 96 × 64 clip at 25 frames a second with AAC sound.
struct Clip {
    ScratchDir dir;
    std::string path = dir.file("clip.mp4");
    Clip() {
        ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=96x64:rate=25:duration=0.4", "-f", "lavfi", "-i",
                "sine=frequency=440:duration=0.4", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac",
                "-shortest", path});
    }
    std::string out(const std::string& name) const { return dir.file(name); }
};

TEST(Video, Mp4InMp4OutKeepsFramesSizeRateAndSound) {
    Clip clip;
    const RunResult r = run_qel_render({"--outer-strength", "0:60", clip.path, clip.out("out.mp4")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("frame 10 done (10 of 10"), std::string::npos) << r.err;
    const auto in = stream(clip.path, "v:0");
    const auto out = stream(clip.out("out.mp4"), "v:0");
    for (const char* field : {"width", "height", "r_frame_rate", "nb_read_packets"}) {
        EXPECT_EQ(out.at(field), in.at(field)) << field;
    }
    EXPECT_EQ(out.at("codec_name"), "h264");
    EXPECT_EQ(out.at("pix_fmt"), "yuv420p");
    EXPECT_EQ(stream(clip.out("out.mp4"), "a:0").at("codec_name"), "aac");
    EXPECT_FALSE(audio_packets(clip.path).empty());
    EXPECT_EQ(audio_packets(clip.out("out.mp4")), audio_packets(clip.path));

    // A 16-bit render goes to 10-bit H.264; --fps sets the rate of a video
    // made from a still.
    ASSERT_EQ(run_qel_render({"--depth", "16", clip.path, clip.out("deep.mp4")}).status, 0);
    EXPECT_EQ(stream(clip.out("deep.mp4"), "v:0").at("pix_fmt"), "yuv420p10le");
    const std::string still = clip.out("still.png");
    write_fixture(still, fixture_image(SampleKind::UINT8));
    ASSERT_EQ(run_qel_render({"--frames", "3", "--fps", "30000/1001", still, clip.out("still.mp4")}).status, 0);
    EXPECT_EQ(stream(clip.out("still.mp4"), "v:0").at("r_frame_rate"), "30000/1001");
    EXPECT_EQ(stream(clip.out("still.mp4"), "v:0").at("nb_read_packets"), "3");
}

// The seconds a stream lasts, as ffprobe gives them.
double duration(const std::string& path, const std::string& which) {
    const std::string text = output_of({"ffprobe", "-v", "error", "-select_streams", which, "-show_entries",
                                        "stream=duration", "-of", "default=noprint_wrappers=1:nokey=1", path});
    return text.empty() ? -1 : std::stod(text);
}

TEST(Video, AClipCutWithoutReencodingAndAPartOfAClipKeepTheirFramesAndSound) {
    Clip clip;
    // Cut without re-encoding: the file keeps packets its edit list hides.
    const std::string cut = clip.out("cut.mp4");
    ffmpeg({"-ss", "0.12", "-i", clip.path, "-c", "copy", cut});
    int frames = -1;
    const std::string counted = output_of({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                                           "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", cut});
    frames = std::stoi(counted);
    const RunResult listed = run_qel_render({"--list-frames", cut, clip.out("cut_out.mkv")});
    EXPECT_EQ(listed.out, "1 " + std::to_string(frames) + "\n") << listed.err;
    const RunResult r = run_qel_render({"--outer-strength", "30", cut, clip.out("cut_out.mkv")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(stream(clip.out("cut_out.mkv"), "v:0").at("nb_read_packets"), std::to_string(frames));

    // Frames 6 to 10 of 10 at 25 a second: 0.2 s of picture, and the sound
    // under them, not the sound from the start.
    ASSERT_EQ(run_qel_render({"--frames", "6-10", clip.path, clip.out("part.mp4")}).status, 0);
    EXPECT_EQ(stream(clip.out("part.mp4"), "v:0").at("nb_read_packets"), "5");
    EXPECT_NEAR(duration(clip.out("part.mp4"), "a:0"), 0.2, 0.05);
}

TEST(Video, FramesOfAVideoAreNumberedAndChunksMatchAWholeRun) {
    Clip clip;
    const std::vector<std::string> animation = {"--outer-strength", "0:60", "--center", "1=10,10;10=80,50",
                                                clip.path};
    std::vector<std::string> whole = animation;
    whole.push_back(clip.out("whole_##.png"));
    ASSERT_EQ(run_qel_render(whole).status, 0);
    EXPECT_TRUE(file_exists(clip.out("whole_01.png")) && file_exists(clip.out("whole_10.png")));
    EXPECT_FALSE(file_exists(clip.out("whole_11.png")));
    // A chunk from the middle: earlier frames are decoded and passed over.
    for (const char* chunk : {"6-8", "10-10"}) {
        std::vector<std::string> args = animation;
        args.insert(args.end(), {"--chunk", chunk, clip.out("chunk_##.png")});
        const RunResult r = run_qel_render(args);
        ASSERT_EQ(r.status, 0) << r.err;
    }
    for (int frame : {6, 7, 8, 10}) {
        const std::string name = std::string(frame < 10 ? "_0" : "_") + std::to_string(frame) + ".png";
        EXPECT_EQ(file_bytes(clip.out("chunk" + name)), file_bytes(clip.out("whole" + name))) << frame;
    }
    EXPECT_FALSE(file_exists(clip.out("chunk_05.png")) || file_exists(clip.out("chunk_09.png")));
}

TEST(Video, MovAndWebmKeepAlphaAndMp4IsCompositedOverBlack) {
    ScratchDir dir;
    const std::string still = dir.file("still.png");
    write_fixture(still, fixture_image(SampleKind::UINT8));
    for (const char* video : {"alpha.mov", "alpha.webm", "flat.mp4"}) {
        const RunResult r = run_qel_render({"--frames", "2", still, dir.file(video)});
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(run_qel_render({dir.file(video), dir.file(std::string(video) + "_#.png")}).status, 0);
    }
    EXPECT_EQ(stream(dir.file("alpha.mov"), "v:0").at("codec_name"), "prores");
    const PixelImage source = read_image(still, "input", 1ull << 30);
    const PixelImage mov = read_image(dir.file("alpha.mov_2.png"), "input", 1ull << 30);
    const PixelImage webm = read_image(dir.file("alpha.webm_2.png"), "input", 1ull << 30);
    const PixelImage mp4 = read_image(dir.file("flat.mp4_2.png"), "input", 1ull << 30);
    ASSERT_EQ(mov.width, source.width);
    ASSERT_EQ(webm.width, source.width);
    int transparent = 0;
    for (size_t p = 0; p < source.rgba.size(); p += 4) {
        const double a = source.rgba[p + 3] / 255.0;
        EXPECT_NEAR(mov.rgba[p + 3] / full_scale(mov.kind), a, 0.01) << "pixel " << p / 4;
        EXPECT_NEAR(webm.rgba[p + 3] / full_scale(webm.kind), a, 0.02) << "pixel " << p / 4;
        EXPECT_EQ(mp4.rgba[p + 3], full_scale(mp4.kind)) << "pixel " << p / 4;
        transparent += a == 0;
    }
    EXPECT_GT(transparent, 0);
}

// ffprobe's values of `entries` ("stream=width,height") for a stream, by key.
std::map<std::string, std::string> probed(const std::string& path, const std::string& which,
                                          const std::string& entries) {
    const std::string text = output_of({"ffprobe", "-v", "error", "-select_streams", which, "-show_entries", entries,
                                        "-of", "default=noprint_wrappers=1", path});
    return key_values(text);
}

TEST(Video, PixelShapeFieldOrderColourTagsAndRotationAreKept) {
    ScratchDir dir;
    // 16:9 PAL: non-square pixels, interlaced top field first, BT.601
    // colours in the full range.
    const std::string pal = dir.file("pal.mp4");
    ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25:duration=0.12", "-vf", "setsar=64/45,setfield=tff",
            "-c:v", "libx264", "-flags", "+ildct+ilme", "-pix_fmt", "yuv420p", "-colorspace", "smpte170m",
            "-color_primaries", "bt470bg", "-color_trc", "smpte170m", "-color_range", "pc", pal});
    const std::string entries =
        "stream=width,height,sample_aspect_ratio,field_order,color_space,color_primaries,color_transfer,color_range";
    const auto in = probed(pal, "v:0", entries);
    ASSERT_EQ(in.at("sample_aspect_ratio"), "64:45");
    ASSERT_EQ(in.at("field_order"), "tt");
    for (const char* out : {"pal_out.mp4", "pal_out.mov", "pal_out.mkv"}) {
        const RunResult r = run_qel_render({"--outer-strength", "20", pal, dir.file(out)});
        ASSERT_EQ(r.status, 0) << r.err;
        const auto kept = probed(dir.file(out), "v:0", entries);
        for (const char* field : {"width", "height", "sample_aspect_ratio", "color_primaries", "color_transfer"}) {
            EXPECT_EQ(kept.at(field), in.at(field)) << out << " " << field;
        }
        // FFV1 keeps RGB, which has no YUV matrix or range of its own;
        // ProRes holds the limited range only.
        if (std::string(out) != "pal_out.mkv") {
            EXPECT_EQ(kept.at("color_space"), in.at("color_space")) << out;
        }
        if (std::string(out) == "pal_out.mp4") {
            EXPECT_EQ(kept.at("color_range"), in.at("color_range")) << out;
        }
        EXPECT_NE(kept.at("field_order"), "progressive") << out;
        EXPECT_NE(kept.at("field_order"), "unknown") << out;
    }

    // A phone held upright: the picture is stored 64 x 48 and shown turned a
    // quarter. It is read as shown and written upright, in every container.
    const std::string stored = dir.file("stored.mp4");
    ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25:duration=0.12", "-c:v", "libx264", "-pix_fmt",
            "yuv420p", stored});
    const std::string upright = dir.file("upright.mp4");
    ffmpeg({"-i", stored, "-c", "copy", "-metadata:s:v:0", "rotate=90", upright});
    ASSERT_NE(output_of({"ffprobe", "-v", "error", "-show_streams", upright}).find("rotation="), std::string::npos);
    ffmpeg({"-i", upright, "-frames:v", "1", dir.file("shown.png")});
    for (const char* out : {"up.mp4", "up.mkv", "up.webm", "up_#.png"}) {
        const RunResult r = run_qel_render({"--outer-strength", "0", upright, dir.file(out)});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string first = std::string(out) == "up_#.png" ? dir.file("up_1.png") : dir.file(out);
        const auto kept = probed(first, "v:0", "stream=width,height");
        EXPECT_EQ(kept.at("width"), "48") << out;
        EXPECT_EQ(kept.at("height"), "64") << out;
        EXPECT_EQ(output_of({"ffprobe", "-v", "error", "-show_streams", first}).find("rotation="), std::string::npos)
            << out;
    }
    // Turned the way ffmpeg shows it: the first frame matches ffmpeg's own.
    const PixelImage shown = read_image(dir.file("shown.png"), "input", 1ull << 30);
    const PixelImage frame = read_image(dir.file("up_1.png"), "input", 1ull << 30);
    ASSERT_EQ(shown.width, frame.width);
    ASSERT_EQ(shown.height, frame.height);
    double differ = 0;
    for (size_t i = 0; i < shown.rgba.size(); ++i) differ += std::abs(shown.rgba[i] - frame.rgba[i] * 255.0 / full_scale(frame.kind));
    EXPECT_LT(differ / static_cast<double>(shown.rgba.size()), 2.0);
}

// A stream's packets as (time, checksum), in file order.
std::vector<std::pair<double, std::string>> packets(const std::string& path, const std::string& which) {
    const std::string text = output_of({"ffprobe", "-v", "error", "-select_streams", which, "-show_data_hash", "md5",
                                        "-show_entries", "packet=pts_time,data_hash", "-of", "default=nw=1", path});
    std::vector<std::pair<double, std::string>> list;
    size_t at = 0;
    for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = text.substr(at, end - at);
        if (line.rfind("pts_time=", 0) == 0) {
            list.emplace_back(std::stod(line.substr(9)), "");
        } else if (line.rfind("data_hash=", 0) == 0 && !list.empty()) {
            list.back().second = line.substr(10);
        }
    }
    return list;
}

double first_time(const std::string& path, const std::string& which) {
    double first = 1e9;
    for (const auto& p : packets(path, which)) first = std::min(first, p.first);
    return first;
}

TEST(Video, ThePicturesOffsetAgainstTheSoundIsKeptAndARangeHasItsOwnSound) {
    ScratchDir dir;
    // The sound from 0, the picture from 1 s on.
    const std::string late = dir.file("late.mp4");
    ffmpeg({"-f", "lavfi", "-i", "aevalsrc=sin(400*t*t):d=1.4", "-f", "lavfi", "-i",
            "testsrc2=size=64x48:rate=25:duration=0.2", "-map", "1:v", "-map", "0:a", "-vf", "setpts=PTS+1/TB",
            "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", late});
    const double offset = first_time(late, "v:0") - first_time(late, "a:0");
    ASSERT_NEAR(offset, 1.0, 0.05);
    for (const char* out : {"late_out.mp4", "late_out.mkv", "late_out.mov"}) {
        const RunResult r = run_qel_render({"--outer-strength", "20", late, dir.file(out)});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NEAR(first_time(dir.file(out), "v:0") - first_time(dir.file(out), "a:0"), offset, 0.03) << out;
        EXPECT_EQ(packets(dir.file(out), "v:0").size(), 5u) << out;
    }

    // Frames 11 to 20 of a 1.2 s clip at 25 a second: the picture and the
    // sound of 0.4 s to 0.8 s, both from the output's start, in every
    // container. The sound rises in pitch, so no two of its packets are alike.
    const std::string clip = dir.file("clip.mp4");
    ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25:duration=1.2", "-f", "lavfi", "-i",
            "aevalsrc=sin(400*t*t):d=1.2", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", clip});
    const auto source = packets(clip, "a:0");
    for (const char* out : {"range.mkv", "range.mp4", "range.mov"}) {
        const RunResult r = run_qel_render({"--frames", "11-20", clip, dir.file(out)});
        ASSERT_EQ(r.status, 0) << r.err;
        const auto sound = packets(dir.file(out), "a:0");
        ASSERT_FALSE(sound.empty()) << out;
        EXPECT_NEAR(first_time(dir.file(out), "v:0"), 0.0, 0.001) << out;
        EXPECT_NEAR(sound.front().first, 0.0, 0.03) << out;
        EXPECT_NEAR(sound.back().first - sound.front().first, 0.4, 0.05) << out;
        // The same packets as the source's under those frames.
        const auto at = std::find_if(source.begin(), source.end(),
                                     [&](const auto& p) { return p.second == sound.front().second; });
        ASSERT_NE(at, source.end()) << out;
        EXPECT_NEAR(at->first, 0.4, 0.03) << out;
    }
}

// The times of a stream's frames as decoded, from its first frame.
std::vector<double> frame_times(const std::string& path) {
    const std::string text = output_of({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                        "frame=best_effort_timestamp_time", "-of", "default=nw=1:nk=1", path});
    std::vector<double> times;
    size_t at = 0;
    for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        times.push_back(std::stod(text.substr(at, end - at)));
    }
    for (size_t i = times.size(); i-- > 0;) times[i] -= times[0];
    return times;
}

TEST(Video, FramesKeepTheirOwnTimesAtAVariableRate) {
    ScratchDir dir;
    // Six frames 0.08 s apart, then six 0.04 s apart (a phone's clip).
    const std::string vfr = dir.file("vfr.mp4");
    ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25:duration=0.48", "-f", "lavfi", "-i",
            "aevalsrc=sin(400*t*t):d=0.72", "-vf", "setpts=if(lt(N\\,6)\\,2*N\\,N+6)/25/TB", "-fps_mode",
            "passthrough", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", vfr});
    const std::vector<double> in = frame_times(vfr);
    ASSERT_EQ(in.size(), 12u);
    ASSERT_NEAR(in[11], 0.68, 0.001);
    for (const char* out : {"vfr_out.mp4", "vfr_out.mov", "vfr_out.mkv"}) {
        const RunResult r = run_qel_render({"--outer-strength", "20", vfr, dir.file(out)});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
        const std::vector<double> kept = frame_times(dir.file(out));
        ASSERT_EQ(kept.size(), in.size()) << out;
        for (size_t i = 0; i < in.size(); ++i) {
            EXPECT_NEAR(kept[i], in[i], 0.0015) << out << " frame " << i + 1;
        }
    }
    // A range keeps its frames' times and the sound under them.
    ASSERT_EQ(run_qel_render({"--frames", "4-9", vfr, dir.file("range.mkv")}).status, 0);
    const std::vector<double> range = frame_times(dir.file("range.mkv"));
    ASSERT_EQ(range.size(), 6u);
    for (size_t i = 0; i < range.size(); ++i) EXPECT_NEAR(range[i], in[i + 3] - in[3], 0.0015) << i;
    const auto sound = packets(dir.file("range.mkv"), "a:0");
    ASSERT_FALSE(sound.empty());
    EXPECT_NEAR(sound.back().first - sound.front().first, in[9] - in[3], 0.05);

    // Image files keep no times: said, on a line of its own.
    const RunResult images = run_qel_render({vfr, dir.file("f_##.png")});
    ASSERT_EQ(images.status, 0) << images.err;
    EXPECT_NE(images.err.find("qel-render: warning: the input's frames come at a variable rate"), std::string::npos)
        << images.err;
    // A clip at one rate is written as before, without a warning.
    const std::string even = dir.file("even.mp4");
    ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25:duration=0.2", "-c:v", "libx264", "-pix_fmt",
            "yuv420p", even});
    const RunResult plain = run_qel_render({even, dir.file("e_#.png")});
    EXPECT_EQ(plain.err.find("warning"), std::string::npos) << plain.err;
}

TEST(Video, StreamsNotCopiedAreNamedInOneWarning) {
    ScratchDir dir;
    // Two sound tracks, subtitles and a timecode (a data stream).
    const std::string subtitles = dir.file("s.srt");
    std::FILE* f = std::fopen(subtitles.c_str(), "wx");
    ASSERT_NE(f, nullptr);
    std::fputs("1\n00:00:00,000 --> 00:00:00,200\nhello\n", f);
    std::fclose(f);
    const std::string clip = dir.file("multi.mov");
    ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25:duration=0.2", "-f", "lavfi", "-i", "sine=d=0.2",
            "-f", "lavfi", "-i", "sine=f=200:d=0.2", "-i", subtitles, "-map", "0", "-map", "1", "-map", "2", "-map",
            "3", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-c:s", "mov_text", "-timecode",
            "01:00:00:00", clip});
    const std::string line =
        "qel-render: warning: input '" + clip + "': not copied to the output: sound track 2 (aac), subtitles "
        "(mov_text), data\n";
    for (const char* out : {"out.mp4", "out_#.png"}) {
        const RunResult r = run_qel_render({clip, dir.file(out)});
        ASSERT_EQ(r.status, 0) << r.err;
        const size_t at = r.err.find(line);
        EXPECT_NE(at, std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("warning", at + line.size()), std::string::npos) << "one line: " << r.err;
    }
    // The first sound track is copied; nothing else is.
    EXPECT_EQ(output_of({"ffprobe", "-v", "error", "-show_entries", "stream=codec_type", "-of", "csv=p=0",
                         dir.file("out.mp4")}),
              "video\naudio\n");
    // A clip with one video and one sound track: nothing to say.
    Clip plain;
    const RunResult r = run_qel_render({plain.path, plain.out("out.mkv")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
}

TEST(Video, AClipThatLosesFramesToDamageIsRefusedUnlessAllowed) {
    ScratchDir dir;
    // Two seconds at 25 frames a second, a key frame every tenth; the middle
    // fifth of the file overwritten.
    const std::string clip = dir.file("clip.mp4");
    ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25:duration=2", "-c:v", "libx264", "-g", "10",
            "-pix_fmt", "yuv420p", clip});
    std::string bytes = file_bytes(clip);
    for (size_t i = bytes.size() * 4 / 10; i < bytes.size() * 6 / 10; ++i) {
        bytes[i] = static_cast<char>((i * 131) & 0xff);
    }
    const std::string damaged = dir.file("damaged.mp4");
    std::FILE* f = std::fopen(damaged.c_str(), "wbx");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    const std::vector<double> decoded = frame_times(damaged);
    ASSERT_GT(decoded.size(), 10u);
    ASSERT_LT(decoded.size(), 50u) << "the damage should cost frames";

    const std::vector<std::string> before = dir.entries();
    const RunResult refused = run_qel_render({damaged, dir.file("out.mp4")});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("input '" + damaged + "': " + std::to_string(50 - decoded.size()) +
                               " frames do not decode (damage; the first at "),
              std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find("--allow-damaged"), std::string::npos) << refused.err;
    EXPECT_EQ(dir.entries(), before);

    // Allowed: what decodes, each frame at its own time, and a warning.
    const RunResult allowed = run_qel_render({"--allow-damaged", damaged, dir.file("out.mp4")});
    ASSERT_EQ(allowed.status, 0) << allowed.err;
    EXPECT_NE(allowed.err.find("qel-render: warning: input '" + damaged + "': "), std::string::npos) << allowed.err;
    const std::vector<double> kept = frame_times(dir.file("out.mp4"));
    ASSERT_EQ(kept.size(), decoded.size());
    EXPECT_NEAR(kept.back(), decoded.back(), 0.0015);

    // The option is in --help, made from the same table as the man page
    // and the completions.
    EXPECT_NE(run_qel_render({"--help"}).out.find("--allow-damaged"), std::string::npos);
}

void limit_file_size() {
    const struct rlimit limit {64 << 10, 64 << 10};
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

TEST(Video, BadVideoIsRefusedAndAFailedWriteLeavesNothing) {
    Clip clip;
    const std::string garbage = clip.out("garbage.mp4");
    std::FILE* f = std::fopen(garbage.c_str(), "wb");
    for (int i = 0; i < 4096; ++i) std::fputc((i * 131) & 0xff, f);
    std::fclose(f);
    const std::string sound = clip.out("sound.mkv");
    ffmpeg({"-f", "lavfi", "-i", "sine=duration=0.2", "-c:a", "flac", sound});
    const std::string odd = clip.out("odd.png");
    PixelImage odd_image = fixture_image(SampleKind::UINT8);
    odd_image.width -= 1;
    odd_image.rgba.resize(static_cast<size_t>(odd_image.width) * odd_image.height * 4);
    write_fixture(odd, odd_image);
    const std::string out = clip.out("out.mp4");
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{garbage, out}, "input '" + garbage + "': not a video ffmpeg can read ("},
        {{sound, out}, "holds no video stream"},
        {{clip.out("none.mp4"), out}, "cannot read (No such file or directory)"},
        {{"--codec", "prores", clip.path, out}, "--codec prores: a .mp4 file cannot hold it; it holds h264, hevc, vp9"},
        {{"--codec", "xvid", clip.path, clip.out("out.mkv")}, "--codec 'xvid': one of h264, hevc, prores, ffv1, vp9"},
        {{clip.path, clip.out("out.webm")}, "a .webm file cannot hold the input's aac audio"},
        {{"--frames", "2", odd, out}, "h264 as yuv420p needs an even width and height"},
        {{"--chunk", "2-3", clip.path, out}, "a video is written whole"},
        {{"--frames", "2-30", clip.path, clip.out("o_##.png")}, "has frames 1 to 10"},
        {{clip.path, clip.out("single.png")}, "an animation needs a frame number in OUTPUT"},
        {{"--fps", "30", clip.path, clip.out("rate.mkv")}, "a video INPUT's frames keep its own rate, 25/1"},
        {{clip.out("pipe.mp4"), out}, "is not a regular file (a device, a pipe or a folder)"},
    };
    ASSERT_EQ(::mkfifo(clip.out("pipe.mp4").c_str(), 0600), 0);  // would keep ffprobe waiting
    std::vector<std::string> before = clip.dir.entries();
    for (const auto& c : cases) {
        const RunResult r = run_qel_render(c.args);
        EXPECT_EQ(r.status, 1) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << "expected '" << c.message << "', got: " << r.err;
        EXPECT_EQ(clip.dir.entries(), before) << c.message;
    }

    // ffmpeg stopped half way (a file size limit): an error, and nothing
    // under the output's name or beside it.
    const RunResult full =
        RunningQelRender({"--depth", "16", clip.path, clip.out("big.mkv")}, limit_file_size).wait();
    EXPECT_EQ(full.status, 1);
    EXPECT_NE(full.err.find("qel-render: output '" + clip.out("big.mkv") + "': "), std::string::npos) << full.err;
    EXPECT_EQ(clip.dir.entries(), before);
}

}  // namespace
