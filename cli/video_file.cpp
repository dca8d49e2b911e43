// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "cli/video_file.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <utility>

#include "cli/cli_error.h"
#include "cli/image_io.h"

extern char** environ;

namespace {

// The containers: extension, muxer, default codec, the codecs and audio it
// holds (audio "*": any).
struct Container {
    const char* ext;
    const char* muxer;
    const char* default_codec;
    std::vector<std::string> codecs;
    std::vector<std::string> audio;
};

const std::vector<Container>& containers() {
    static const std::vector<Container> table{
        {"mp4", "mp4", "h264", {"h264", "hevc", "vp9"}, {"aac", "mp3", "ac3", "eac3", "opus", "flac", "alac"}},
        {"mov", "mov", "prores", {"prores", "h264", "hevc"}, {"aac", "mp3", "ac3", "eac3", "alac", "pcm_*"}},
        {"mkv", "matroska", "ffv1", {"ffv1", "h264", "hevc", "prores", "vp9"}, {"*"}},
        {"webm", "webm", "vp9", {"vp9"}, {"opus", "vorbis"}},
    };
    return table;
}

const Container* container_of(const std::string& path) {
    const std::string ext = lower_extension(path);
    for (const Container& c : containers()) {
        if (ext == std::string(".") + c.ext) {
            return &c;
        }
    }
    return nullptr;
}

bool holds_audio(const Container& c, const std::string& audio) {
    for (const std::string& a : c.audio) {
        if (a == "*" || a == audio || (a.back() == '*' && audio.rfind(a.substr(0, a.size() - 1), 0) == 0)) {
            return true;
        }
    }
    return false;
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& n : names) {
        text += (text.empty() ? "" : ", ") + n;
    }
    return text;
}

// A codec: its encoder, its pixel formats at 8 bits and deeper (and the
// bits a sample of the deeper one), whether they keep alpha, the widest and
// tallest frame its encoder takes (0: no limit of its own), and its encoder
// settings.
struct Codec {
    const char* name;
    const char* encoder;
    const char* pix_fmt_8;
    const char* pix_fmt_deep;
    int bits_deep;
    bool alpha_8;
    bool alpha_deep;
    bool yuv;  // stored as YUV: tagged BT.709
    int max_edge;
    std::vector<std::string> settings;
};

const std::vector<Codec>& codecs() {
    static const std::vector<Codec> table{
        {"h264", "libx264", "yuv420p", "yuv420p10le", 10, false, false, true, 16384,
         {"-preset", "medium", "-crf", "16"}},
        {"hevc", "libx265", "yuv420p", "yuv420p12le", 12, false, false, true, 16384,
         {"-preset", "medium", "-crf", "18", "-x265-params", "log-level=error", "-tag:v", "hvc1"}},
        {"prores", "prores_ks", "yuva444p10le", "yuva444p10le", 10, true, true, true, 0,
         {"-profile:v", "4444", "-alpha_bits", "16", "-vendor", "apl0"}},
        {"ffv1", "ffv1", "bgra", "rgba64le", 16, true, true, false, 0, {"-level", "3", "-g", "1", "-slicecrc", "1"}},
        {"vp9", "libvpx-vp9", "yuva420p", "yuv420p10le", 10, true, false, true, 16384,
         {"-crf", "18", "-b:v", "0", "-row-mt", "1"}},
    };
    return table;
}

const Codec* codec_named(const std::string& name) {
    for (const Codec& c : codecs()) {
        if (name == c.name) {
            return &c;
        }
    }
    return nullptr;
}

bool subsampled(const std::string& pix_fmt) { return pix_fmt.find("420") != std::string::npos; }

// ffprobe's "key=value" lines, section by section.
using Section = std::map<std::string, std::string>;

std::vector<std::pair<std::string, Section>> parse_sections(const std::string& text) {
    std::vector<std::pair<std::string, Section>> sections;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line.size() > 2 && line.front() == '[' && line[1] != '/') {
            sections.emplace_back(line.substr(1, line.size() - 2), Section{});
        } else if (const size_t eq = line.find('='); eq != std::string::npos && !sections.empty()) {
            sections.back().second[line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    return sections;
}

bool parse_whole(const std::string& text, int64_t& value) {
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    value = std::stoll(text);
    return true;
}

bool parse_rate(const std::string& text, int& num, int& den) {
    const size_t slash = text.find('/');
    int64_t n = 0;
    int64_t d = 0;
    if (slash == std::string::npos || !parse_whole(text.substr(0, slash), n) ||
        !parse_whole(text.substr(slash + 1), d) || n <= 0 || d <= 0 || n > 1000000 || d > 1000000) {
        return false;
    }
    num = static_cast<int>(n);
    den = static_cast<int>(d);
    return true;
}

// A pixel format with alpha: yuva*, gbrap*, ya*, rgba, bgra, argb, abgr, pal8.
bool has_alpha(const std::string& pix_fmt) {
    return pix_fmt.rfind("yuva", 0) == 0 || pix_fmt.rfind("gbrap", 0) == 0 || pix_fmt.rfind("ya", 0) == 0 ||
           pix_fmt.find("rgba") != std::string::npos || pix_fmt.find("bgra") != std::string::npos ||
           pix_fmt.find("argb") != std::string::npos || pix_fmt.find("abgr") != std::string::npos ||
           pix_fmt == "pal8";
}

// More than 8 bits a sample: the formats of 9 to 16 bits (and float) are the
// ones named with their byte order (yuv420p10le, rgb48le, p010le, gray16be),
// apart from the packed formats of fewer than 8 bits a sample.
bool is_deep(const std::string& pix_fmt) {
    const size_t n = pix_fmt.size();
    if (n < 3 || (pix_fmt.compare(n - 2, 2, "le") != 0 && pix_fmt.compare(n - 2, 2, "be") != 0)) {
        return false;
    }
    for (const char* packed : {"565", "555", "444le", "444be"}) {
        if ((pix_fmt.rfind("rgb", 0) == 0 || pix_fmt.rfind("bgr", 0) == 0) && pix_fmt.find(packed) != std::string::npos) {
            return false;
        }
    }
    return true;
}

std::string trimmed_last_line(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
        text.pop_back();
    }
    const size_t nl = text.find_last_of('\n');
    std::string line = nl == std::string::npos ? text : text.substr(nl + 1);
    // ffmpeg names the URL it was given; the user knows the file by its own name.
    for (size_t at; (at = line.find("file:")) != std::string::npos;) {
        line.erase(at, 5);
    }
    if (line.size() > 200) {
        line = line.substr(0, 197) + "...";
    }
    return one_line(line);
}

std::string file_url(const std::string& path) { return "file:" + path; }

// A display rotation in degrees, as a quarter turn in 0..359 (0 for a
// rotation that is not a whole number of quarter turns).
int rotation_of(const std::string& text) {
    char* end = nullptr;
    const double degrees = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || !std::isfinite(degrees) || std::fabs(degrees) > 360) {
        return 0;
    }
    const long quarter = std::lround(degrees / 90);
    if (std::fabs(degrees - 90.0 * static_cast<double>(quarter)) > 0.01) {
        return 0;
    }
    return static_cast<int>(((quarter % 4) + 4) % 4) * 90;
}

// A time ffprobe gives ("1.000000"); 0 when it gives none ("N/A").
double seconds_of(const std::string& text) {
    char* end = nullptr;
    const double seconds = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !std::isfinite(seconds) || std::fabs(seconds) > 1e9) {
        return 0;
    }
    return seconds;
}

// A tag ffmpeg named: kept when it is a plain name, never "unknown".
std::string tag_name(const std::string& text) {
    if (text.empty() || text == "unknown" || text.size() > 32 ||
        text.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-_") != std::string::npos) {
        return "";
    }
    return text;
}

template <typename Get>
FrameTags tags_of(const Get& get) {
    FrameTags tags;
    const std::string sar = get("sample_aspect_ratio");
    if (const size_t colon = sar.find(':'); colon != std::string::npos) {
        int64_t n = 0;
        int64_t d = 0;
        if (parse_whole(sar.substr(0, colon), n) && parse_whole(sar.substr(colon + 1), d) && n > 0 && d > 0 &&
            n <= 65535 && d <= 65535 && n != d) {
            tags.sar_num = static_cast<int>(n);
            tags.sar_den = static_cast<int>(d);
        }
    }
    const std::string field = get("field_order");
    if (field == "tt" || field == "bb" || field == "tb" || field == "bt") {
        tags.field_order = field;
    }
    tags.color_space = tag_name(get("color_space"));
    tags.color_primaries = tag_name(get("color_primaries"));
    tags.color_transfer = tag_name(get("color_transfer"));
    const std::string range = get("color_range");
    tags.color_range = range == "tv" || range == "pc" ? range : "";
    return tags;
}

// swscale's name for a YUV matrix ffmpeg tags a stream with; "" for one it
// cannot convert to.
std::string swscale_matrix(const std::string& color_space) {
    if (color_space == "bt709" || color_space == "fcc" || color_space == "smpte170m" ||
        color_space == "smpte240m") {
        return color_space;
    }
    if (color_space == "bt470bg") return "bt470";
    if (color_space == "bt2020nc") return "bt2020";
    return "";
}

}  // namespace

bool is_video_path(const std::string& path) { return container_of(path) != nullptr; }

std::string video_codec_names() {
    std::vector<std::string> names;
    for (const Codec& c : codecs()) {
        names.push_back(c.name);
    }
    return joined(names);
}

// ---------------------------------------------------------------------------
// The ffmpeg process

FfmpegProcess::FfmpegProcess(const std::vector<std::string>& args, bool feed, bool read, int output_fd,
                             const std::string& path, const std::string& what, int script_fd)
    : path_(path), what_(what) {
    // Writing to an ffmpeg that has stopped fails with EPIPE rather than
    // ending this program.
    static const bool sigpipe_ignored = [] {
        ::signal(SIGPIPE, SIG_IGN);
        return true;
    }();
    (void)sigpipe_ignored;

    const auto fail = [&](const std::string& why) -> CliError {
        return CliError{what + " '" + path + "': " + why};
    };
    messages_ = ::memfd_create("ffmpeg-messages", MFD_CLOEXEC);
    if (messages_ < 0) {
        throw fail("cannot start ffmpeg (" + errno_text(errno) + ")");
    }
    int to_pipe[2] = {-1, -1};
    int from_pipe[2] = {-1, -1};
    if ((feed && ::pipe2(to_pipe, O_CLOEXEC) != 0) || (read && ::pipe2(from_pipe, O_CLOEXEC) != 0)) {
        const int error = errno;
        for (int fd : {to_pipe[0], to_pipe[1], messages_}) {
            if (fd >= 0) ::close(fd);
        }
        messages_ = -1;
        throw fail("cannot start ffmpeg (" + errno_text(error) + ")");
    }
    const int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, feed ? to_pipe[0] : null_fd, 0);
    posix_spawn_file_actions_adddup2(&actions, read ? from_pipe[1] : null_fd, 1);
    posix_spawn_file_actions_adddup2(&actions, messages_, 2);
    if (output_fd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, output_fd, 3);
    }
    if (script_fd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, script_fd, 4);
    }
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    // The signals this program ignores itself; the stop signals keep the
    // action this program was started with (ignored under nohup).
    for (int sig : {SIGPIPE, SIGXFSZ}) {
        sigaddset(&defaults, sig);
    }
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<char*> argv;
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    const int error = null_fd < 0 ? errno : ::posix_spawnp(&pid_, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    for (int fd : {to_pipe[0], from_pipe[1], null_fd}) {
        if (fd >= 0) ::close(fd);
    }
    to_ = to_pipe[1];
    from_ = from_pipe[0];
    if (null_fd < 0 || error != 0) {
        pid_ = -1;
        if (error == ENOENT) {
            throw fail(args[0] + " is not installed; it reads and writes video files (scripts/install-deps.sh "
                                 "installs it)");
        }
        throw fail("cannot start " + args[0] + " (" + errno_text(error) + ")");
    }
}

FfmpegProcess::~FfmpegProcess() {
    if (to_ >= 0) ::close(to_);
    if (from_ >= 0) ::close(from_);
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        wait();
    }
    if (messages_ >= 0) ::close(messages_);
}

void FfmpegProcess::wait() {
    while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

bool FfmpegProcess::write_all(const void* data, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(to_, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool FfmpegProcess::read_exactly(void* data, size_t size, size_t& got) {
    auto* bytes = static_cast<unsigned char*>(data);
    got = 0;
    while (got < size) {
        const ssize_t n = ::read(from_, bytes + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

std::string FfmpegProcess::stop() {
    if (to_ >= 0) {
        ::close(to_);
        to_ = -1;
    }
    if (from_ >= 0) {
        ::close(from_);
        from_ = -1;
    }
    if (pid_ > 0) {
        wait();
    }
    if (WIFEXITED(status_) && WEXITSTATUS(status_) == 0) {
        return "";
    }
    if (std::string line = last_message(); !line.empty()) {
        return line;
    }
    if (WIFSIGNALED(status_)) {
        return std::string("ffmpeg ended: ") + ::strsignal(WTERMSIG(status_));
    }
    return "ffmpeg failed (exit status " + std::to_string(WEXITSTATUS(status_)) + ")";
}

std::string FfmpegProcess::last_message() const {
    std::string text;
    char buffer[4096];
    if (::lseek(messages_, 0, SEEK_SET) == 0) {
        for (ssize_t n; (n = ::read(messages_, buffer, sizeof buffer)) > 0;) {
            text.append(buffer, static_cast<size_t>(n));
            if (text.size() > (1 << 20)) text.erase(0, text.size() - (1 << 16));
        }
    }
    return trimmed_last_line(text);
}

void FfmpegProcess::finish() {
    if (const std::string why = stop(); !why.empty()) {
        throw CliError{what_ + " '" + path_ + "': " + why};
    }
}

// ---------------------------------------------------------------------------
// Probing

namespace {

// Each frame's own time, as the decoder gives it; info.variable when they
// are not evenly spaced at the frame rate (by a quarter of a frame).
void read_frame_times(const std::string& path, const std::string& what, VideoInfo& info) {
    FfmpegProcess probe({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                         "stream=time_base:packet=pts:frame=best_effort_timestamp", "-of", "default=nw=1",
                         file_url(path)},
                        false, true, -1, path, what);
    std::string text;
    char buffer[1 << 16];
    const size_t most = static_cast<size_t>(info.frames) * 80 + (1 << 20);
    for (size_t got = 0;;) {
        const bool full = probe.read_exactly(buffer, sizeof buffer, got);
        text.append(buffer, got);
        if (!full || text.size() > most) break;
    }
    if (!probe.stop().empty()) {
        return;  // the frames are read at the frame rate
    }
    parse_frame_times(text, info);
}

}  // namespace

void parse_frame_times(const std::string& text, VideoInfo& info) {
    std::vector<int64_t> ticks;
    std::vector<int64_t> packets;
    int64_t tb_num = 0;
    int64_t tb_den = 0;
    size_t at = 0;
    for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = text.substr(at, end - at);
        if (line.rfind("pts=", 0) == 0) {
            int64_t tick = 0;
            if (parse_whole(line.substr(4), tick)) {
                packets.push_back(tick);  // packets before 0 are cut away by an edit list
            }
        } else if (line.rfind("best_effort_timestamp=", 0) == 0) {
            std::string value = line.substr(22);
            const bool negative = !value.empty() && value[0] == '-';
            int64_t tick = 0;
            if (!parse_whole(negative ? value.substr(1) : value, tick)) {
                return;  // a frame without a time
            }
            ticks.push_back(negative ? -tick : tick);
        } else if (line.rfind("time_base=", 0) == 0) {
            const std::string tb = line.substr(10);
            const size_t slash = tb.find('/');
            if (slash == std::string::npos || !parse_whole(tb.substr(0, slash), tb_num) ||
                !parse_whole(tb.substr(slash + 1), tb_den)) {
                return;
            }
        }
    }
    if (tb_num < 1 || tb_den < 1 || tb_num > 1000000 || tb_den > 1000000000 ||
        static_cast<int64_t>(ticks.size()) != info.frames) {
        return;
    }
    for (size_t i = 1; i < ticks.size(); ++i) {
        if (ticks[i] <= ticks[i - 1]) return;  // out of order: not times to keep
    }
    // ticks a frame lasts at the frame rate, and the furthest a frame is
    // from its place at that rate
    const double frame_ticks = static_cast<double>(tb_den) * info.fps_den / (static_cast<double>(tb_num) * info.fps_num);
    bool variable = false;
    for (size_t i = 0; i < ticks.size(); ++i) {
        const double expected = static_cast<double>(ticks[0]) + frame_ticks * static_cast<double>(i);
        variable = variable || std::fabs(static_cast<double>(ticks[i]) - expected) > frame_ticks / 4;
    }
    // A packet at or after the first frame's time that gave no frame of its
    // own: a frame lost to damage.
    std::sort(packets.begin(), packets.end());
    std::vector<int64_t> lost;
    std::set_difference(std::lower_bound(packets.begin(), packets.end(), ticks[0]), packets.end(), ticks.begin(),
                        ticks.end(), std::back_inserter(lost));
    info.lost_frames = static_cast<int64_t>(lost.size());
    if (!lost.empty()) {
        info.first_lost = static_cast<double>(lost[0] - ticks[0]) * static_cast<double>(tb_num) /
                          static_cast<double>(tb_den);
    }
    info.ticks = std::move(ticks);
    info.tb_num = tb_num;
    info.tb_den = tb_den;
    info.variable = variable;
}

VideoInfo probe_video(const std::string& path, const std::string& what) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || ::access(path.c_str(), R_OK) != 0) {
        throw CliError{what + " '" + path + "': cannot read (" + errno_text(errno) + ")"};
    }
    if (!S_ISREG(st.st_mode)) {
        // ffprobe would wait on a pipe for a writer that may never come.
        throw CliError{what + " '" + path + "': is not a regular file (a device, a pipe or a folder); name a video file"};
    }
    // The frames are counted by decoding them: a container's own count (or
    // its packets) includes frames an edit list cuts away.
    FfmpegProcess probe({"ffprobe", "-v", "error", "-count_frames", "-show_entries",
                         "stream=codec_type,codec_name,width,height,r_frame_rate,pix_fmt,nb_read_frames,"
                         "start_time,sample_aspect_ratio,field_order,color_space,color_primaries,color_transfer,color_range:"
                         "stream_tags=alpha_mode:stream_side_data=rotation",
                         "-of", "default", file_url(path)},
                        false, true, -1, path, what);
    std::string text;
    char buffer[4096];
    for (size_t got = 0;;) {
        const bool full = probe.read_exactly(buffer, sizeof buffer, got);
        text.append(buffer, got);
        if (!full || text.size() > (1 << 20)) break;
    }
    if (const std::string why = probe.stop(); !why.empty()) {
        throw CliError{what + " '" + path + "': not a video ffmpeg can read (" + why + ")"};
    }
    VideoInfo info = parse_probe_streams(text, path, what);
    read_frame_times(path, what, info);
    // A picture shown turned a quarter is read turned (ffmpeg applies the
    // rotation), so that what is rendered and written is what was shown.
    if (info.rotation == 90 || info.rotation == 270) {
        std::swap(info.width, info.height);
        if (info.tags.sar_num > 0) std::swap(info.tags.sar_num, info.tags.sar_den);
    }
    return info;
}

VideoInfo parse_probe_streams(const std::string& text, const std::string& path, const std::string& what) {
    VideoInfo info;
    bool found = false;
    bool in_video = false;  // the side data that follows belongs to the video stream
    int sound_tracks = 0;
    int videos = 1;
    for (const auto& section : parse_sections(text)) {
        // named, not bound: clang 14 captures no structured binding
        const std::string& name = section.first;
        const Section& s = section.second;
        if (name == "SIDE_DATA" && in_video) {
            if (const auto it = s.find("rotation"); it != s.end()) {
                info.rotation = rotation_of(it->second);
            }
            continue;
        }
        if (name != "STREAM") continue;
        in_video = false;
        const auto get = [&s](const char* key) {
            const auto it = s.find(key);
            return it == s.end() ? std::string() : it->second;
        };
        if (get("codec_type") == "video" && !found) {
            found = true;
            in_video = true;
            int64_t w = 0;
            int64_t h = 0;
            if (!parse_whole(get("width"), w) || !parse_whole(get("height"), h) || w < 1 || h < 1 || w > 65535 ||
                h > 65535) {
                throw CliError{what + " '" + path + "': its video has no usable size"};
            }
            info.width = static_cast<int>(w);
            info.height = static_cast<int>(h);
            if (!parse_whole(get("nb_read_frames"), info.frames)) info.frames = 0;
            if (!parse_rate(get("r_frame_rate"), info.fps_num, info.fps_den)) {
                throw CliError{what + " '" + path + "': its video has no usable frame rate"};
            }
            const std::string pix_fmt = get("pix_fmt");
            info.tags = tags_of(get);
            info.start = seconds_of(get("start_time"));
            info.codec = get("codec_name");
            info.kind = is_deep(pix_fmt) ? SampleKind::UINT16 : SampleKind::UINT8;
            info.alpha = has_alpha(pix_fmt);
            // VP8 and VP9 keep alpha beside the picture, which only libvpx's
            // own decoders read.
            if (get("TAG:alpha_mode") == "1" && (info.codec == "vp9" || info.codec == "vp8")) {
                info.alpha = true;
                info.decoder = info.codec == "vp9" ? "libvpx-vp9" : "libvpx";
            }
        } else if (get("codec_type") == "audio" && info.audio_codec.empty()) {
            info.audio_codec = get("codec_name");
            info.audio_start = seconds_of(get("start_time"));
            if (info.audio_codec.empty()) info.audio_codec = "unknown";
            ++sound_tracks;
        } else {
            const std::string type = get("codec_type");
            const std::string codec = tag_name(get("codec_name"));
            std::string stream = type == "audio"      ? "sound track " + std::to_string(++sound_tracks)
                               : type == "video"    ? "video " + std::to_string(++videos)
                               : type == "subtitle" ? "subtitles"
                               : type == "data"     ? "data"
                               : type == "attachment" ? "attachment"
                                                      : "a stream";
            info.extra_streams.push_back(codec.empty() ? stream : stream + " (" + codec + ")");
        }
    }
    if (!found) {
        throw CliError{what + " '" + path + "': holds no video stream"};
    }
    if (info.frames < 1) {
        throw CliError{what + " '" + path + "': its video holds no frames"};
    }
    return info;
}

// ---------------------------------------------------------------------------
// Reading

namespace {

std::vector<std::string> reader_args(const std::string& path, const VideoInfo& info) {
    std::vector<std::string> args{"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error"};
    if (info.rotation == 0) {
        // Without a rotation to apply, nothing (a flip) is applied either.
        args.push_back("-noautorotate");
    }
    if (!info.decoder.empty()) {
        args.insert(args.end(), {"-c:v", info.decoder});
    }
    args.insert(args.end(), {"-i", file_url(path), "-map", "0:v:0", "-fps_mode", "passthrough", "-f", "rawvideo",
                             "-pix_fmt", info.kind == SampleKind::UINT16 ? "rgba64le" : "rgba", "pipe:1"});
    return args;
}

size_t frame_bytes(int width, int height, SampleKind kind) {
    return static_cast<size_t>(width) * static_cast<size_t>(height) * 4 * (kind == SampleKind::UINT16 ? 2 : 1);
}

}  // namespace

VideoReader::VideoReader(const std::string& path, const VideoInfo& info, int64_t first, uint64_t max_bytes,
                         const std::string& what)
    : info_(info),
      path_(path),
      what_(what),
      skip_(first - 1),
      ffmpeg_(reader_args(path, info), false, true, -1, path, what) {
    const uint64_t pixels = static_cast<uint64_t>(info.width) * static_cast<uint64_t>(info.height);
    if (pixels * 4 * sizeof(float) + frame_bytes(info.width, info.height, info.kind) > max_bytes) {
        throw CliError{what + " '" + path + "': a frame of " + std::to_string(info.width) + " x " +
                       std::to_string(info.height) + " pixels needs more memory than the limit allows"};
    }
    raw_.resize(frame_bytes(info.width, info.height, info.kind));
}

bool VideoReader::next(PixelImage& image) {
    for (;;) {
        size_t got = 0;
        if (!ffmpeg_.read_exactly(raw_.data(), raw_.size(), got)) {
            // The end of the video, or ffmpeg stopped with a message.
            if (const std::string why = ffmpeg_.stop(); !why.empty()) {
                throw CliError{what_ + " '" + path_ + "': " + why};
            }
            if (got != 0) {
                throw CliError{what_ + " '" + path_ + "': ends in the middle of a frame"};
            }
            // ffmpeg goes on past damage it can conceal; what it said is shown.
            if (const std::string said = ffmpeg_.last_message(); !said.empty()) {
                std::fprintf(stderr, "qel-render: %s '%s': ffmpeg found damage and went on (%s)\n", what_.c_str(),
                             one_line(path_).c_str(), said.c_str());
            }
            return false;
        }
        if (skip_ > 0) {
            --skip_;
            continue;
        }
        break;
    }
    image = PixelImage{};
    image.width = info_.width;
    image.height = info_.height;
    image.kind = info_.kind;
    const size_t samples = static_cast<size_t>(info_.width) * static_cast<size_t>(info_.height) * 4;
    image.rgba.resize(samples);
    if (info_.kind == SampleKind::UINT16) {
        for (size_t i = 0; i < samples; ++i) {
            image.rgba[i] = static_cast<float>(raw_[2 * i] | (raw_[2 * i + 1] << 8));
        }
    } else {
        for (size_t i = 0; i < samples; ++i) {
            image.rgba[i] = static_cast<float>(raw_[i]);
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Writing

VideoPlan plan_video_output(const std::string& path, const std::string& codec_name, int depth,
                            const std::string& audio_codec) {
    const Container* container = container_of(path);
    if (container == nullptr) {
        throw CliError{"output '" + path + "': not a video file name (.mp4, .mov, .mkv, .webm)"};
    }
    const std::string name = codec_name.empty() ? container->default_codec : codec_name;
    const Codec* codec = codec_named(name);
    if (codec == nullptr) {
        throw CliError{"--codec '" + shown(name) + "': one of " + video_codec_names()};
    }
    if (std::find(container->codecs.begin(), container->codecs.end(), name) == container->codecs.end()) {
        throw CliError{"--codec " + name + ": a ." + container->ext + " file cannot hold it; it holds " +
                       joined(container->codecs)};
    }
    if (!audio_codec.empty() && !holds_audio(*container, audio_codec)) {
        throw CliError{"output '" + path + "': a ." + container->ext + " file cannot hold the input's " + audio_codec +
                       " audio, which is copied unchanged; write a .mkv or a container that holds it"};
    }
    check_output(path);
    VideoPlan plan;
    plan.container = container->muxer;
    plan.codec = name;
    const bool deep = depth > 8;
    plan.pix_fmt = deep ? codec->pix_fmt_deep : codec->pix_fmt_8;
    plan.kind = deep ? SampleKind::UINT16 : SampleKind::UINT8;
    plan.alpha = deep ? codec->alpha_deep : codec->alpha_8;
    std::string note;
    if (depth == 32 || (depth == 16 && codec->bits_deep < 16)) {
        note = std::string(depth == 32 ? "float" : "16-bit") + " renders are written to " + name + " at " +
               std::to_string(codec->bits_deep) + " bits a sample (" + plan.pix_fmt + ")";
    }
    plan.note = note;
    return plan;
}

namespace {

std::string seconds_text(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", seconds);
    return text;
}

// The colours written: the input's tags where it had them; YUV is otherwise
// BT.709 in the limited range, converted from RGB by the matrix it is
// tagged with.
struct ColourOut {
    std::string matrix;  // swscale's name; YUV codecs only
    std::string color_space;
    std::string range;
    std::string primaries;
    std::string transfer;
};

ColourOut colour_out(const VideoPlan& plan) {
    const FrameTags& tags = plan.tags;
    ColourOut c;
    c.primaries = tags.color_primaries;
    c.transfer = tags.color_transfer;
    if (codec_named(plan.codec)->yuv) {
        c.matrix = swscale_matrix(tags.color_space);
        c.color_space = tags.color_space;
        if (c.matrix.empty()) {
            c.matrix = c.color_space = "bt709";
        }
        // ProRes holds the limited range only.
        c.range = tags.color_range.empty() || plan.codec == "prores" ? "tv" : tags.color_range;
        if (c.primaries.empty()) c.primaries = "bt709";
        if (c.transfer.empty()) c.transfer = "bt709";
    }
    return c;
}

// The filters between the frames handed over and the encoder.
std::string video_filters(const VideoPlan& plan) {
    const FrameTags& tags = plan.tags;
    const ColourOut c = colour_out(plan);
    std::string filters;
    const auto add_filter = [&filters](const std::string& f) { filters += (filters.empty() ? "" : ",") + f; };
    if (!c.matrix.empty()) {
        add_filter("scale=out_color_matrix=" + c.matrix + ":out_range=" + c.range);
        if (!tags.color_space.empty() || !tags.color_primaries.empty() || !tags.color_transfer.empty()) {
            // Some encoders (ProRes) take the tags from the frames, not the stream.
            add_filter("setparams=colorspace=" + c.color_space + ":color_primaries=" + c.primaries +
                       ":color_trc=" + c.transfer);
        }
    }
    if (tags.sar_num > 0) {
        add_filter("setsar=" + std::to_string(tags.sar_num) + "/" + std::to_string(tags.sar_den));
    }
    if (!tags.field_order.empty()) {
        const bool top_first = tags.field_order == "tt" || tags.field_order == "tb";
        add_filter(std::string("setfield=") + (top_first ? "tff" : "bff"));
    }
    return filters;
}

// The times of frames lo to hi - 1 as an expression of the frame's number
// N: a balanced tree of comparisons, a few levels deep for any count.
void append_times(std::string& text, const std::vector<int64_t>& ticks, size_t lo, size_t hi) {
    if (hi - lo == 1) {
        text += std::to_string(ticks[lo] - ticks[0]);
        return;
    }
    const size_t mid = lo + (hi - lo) / 2;
    text += "if(lt(N\\," + std::to_string(mid) + ")\\,";
    append_times(text, ticks, lo, mid);
    text += "\\,";
    append_times(text, ticks, mid, hi);
    text += ")";
}

// The filters of a render at a variable rate, in a file of their own (too
// long for a command line): the frames given their own times, then the
// filters as ever.
std::string frame_script(const VideoPlan& plan) {
    std::string text = "settb=" + std::to_string(plan.tb_num) + "/" + std::to_string(plan.tb_den) +
                       ",setpts=STARTPTS+";
    append_times(text, plan.ticks, 0, plan.ticks.size());
    if (const std::string filters = video_filters(plan); !filters.empty()) {
        text += "," + filters;
    }
    return text;
}

std::vector<std::string> writer_args(const VideoPlan& plan, int width, int height, int fps_num, int fps_den,
                                     const SoundSource& sound) {
    const Codec& codec = *codec_named(plan.codec);
    std::vector<std::string> args{"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
                                  "-f", "rawvideo", "-pix_fmt", plan.kind == SampleKind::UINT16 ? "rgba64le" : "rgba",
                                  "-s", std::to_string(width) + "x" + std::to_string(height), "-framerate",
                                  std::to_string(fps_num) + "/" + std::to_string(fps_den)};
    if (!sound.path.empty() && sound.picture_delay > 0) {
        args.insert(args.end(), {"-itsoffset", seconds_text(sound.picture_delay)});
    }
    args.insert(args.end(), {"-i", "pipe:0"});
    if (!sound.path.empty()) {
        if (sound.seconds > 0) {
            // The part of the sound under the frames rendered, to the packet.
            args.insert(args.end(), {"-ss", seconds_text(sound.start), "-t", seconds_text(sound.seconds)});
        }
        args.insert(args.end(), {"-i", file_url(sound.path), "-map", "0:v:0", "-map", "1:a:0", "-c:a", "copy"});
        if (sound.seconds > 0) {
            // Copied packets from before the cut would be kept with times
            // before the picture's (which a .mkv makes up for by moving the
            // picture later).
            args.insert(args.end(), {"-copypriorss:a", "0"});
        }
    }
    // Each frame at its own time: a container's constant rate would fill a
    // late picture's first second with copies of its first frame.
    args.insert(args.end(), {"-fps_mode", "passthrough", "-c:v", codec.encoder});
    args.insert(args.end(), codec.settings.begin(), codec.settings.end());
    const ColourOut colour = colour_out(plan);
    if (codec.yuv) {
        args.insert(args.end(), {"-colorspace", colour.color_space, "-color_range", colour.range});
    }
    if (!colour.primaries.empty()) args.insert(args.end(), {"-color_primaries", colour.primaries});
    if (!colour.transfer.empty()) args.insert(args.end(), {"-color_trc", colour.transfer});
    if (!plan.tags.field_order.empty() && (plan.codec == "h264" || plan.codec == "prores")) {
        args.insert(args.end(), {"-flags", "+ildct+ilme"});
    }
    if (!plan.ticks.empty()) {
        // Each frame at its own time: the filters are read from fd 4
        // (frame_script), the times kept at the input's time base.
        const std::string tb = std::to_string(plan.tb_num) + "/" + std::to_string(plan.tb_den);
        args.insert(args.end(), {"-filter_script:v", "/proc/self/fd/4", "-enc_time_base:v", tb});
    } else if (const std::string filters = video_filters(plan); !filters.empty()) {
        args.insert(args.end(), {"-vf", filters});
    }
    args.insert(args.end(), {"-pix_fmt", plan.pix_fmt});
    if (plan.container == "mp4" || plan.container == "mov") {
        args.insert(args.end(), {"-movflags", "+faststart"});
    }
    // The temporary file, handed over open: ffmpeg reaches it through its
    // own descriptor, never by a name someone else could change.
    args.insert(args.end(), {"-f", plan.container, "file:/proc/self/fd/3"});
    return args;
}

const VideoPlan& checked_size(const std::string& path, const VideoPlan& plan, int width, int height) {
    const int max_edge = codec_named(plan.codec)->max_edge;
    if (max_edge > 0 && (width > max_edge || height > max_edge)) {
        throw CliError{"output '" + path + "': " + plan.codec + " takes frames of at most " +
                       std::to_string(max_edge) + " pixels a side, and the render is " + std::to_string(width) +
                       " x " + std::to_string(height) + "; write a .mov or a .mkv (ProRes, FFV1)"};
    }
    if (subsampled(plan.pix_fmt) && (width % 2 != 0 || height % 2 != 0)) {
        throw CliError{"output '" + path + "': " + plan.codec + " as " + plan.pix_fmt +
                       " needs an even width and height, and the render is " + std::to_string(width) + " x " +
                       std::to_string(height) + " pixels; write a .mov or a .mkv (ProRes, FFV1)"};
    }
    return plan;
}

}  // namespace

namespace {

// The frame script of a render at a variable rate in a file of memory (-1:
// none).
int frame_script_fd(const VideoPlan& plan, const std::string& path) {
    if (plan.ticks.empty()) {
        return -1;
    }
    const std::string text = frame_script(plan);
    const int fd = ::memfd_create("ffmpeg-filters", MFD_CLOEXEC);
    bool written = fd >= 0;
    for (size_t at = 0; written && at < text.size();) {
        const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
        if (n < 0 && errno == EINTR) continue;
        written = n > 0;
        at += written ? static_cast<size_t>(n) : 0;
    }
    if (!written) {
        const int error = errno;
        if (fd >= 0) ::close(fd);
        throw CliError{"output '" + path + "': cannot hand ffmpeg the frames' times (" + errno_text(error) + ")"};
    }
    ::lseek(fd, 0, SEEK_SET);
    return fd;
}

}  // namespace

VideoWriter::Descriptor::~Descriptor() {
    if (fd >= 0) ::close(fd);
}

VideoWriter::VideoWriter(const std::string& path, const VideoPlan& plan, int width, int height, int fps_num,
                         int fps_den, const SoundSource& sound)
    : path_(path),
      plan_(checked_size(path, plan, width, height)),
      width_(width),
      height_(height),
      temp_(check_output(path)),
      script_{frame_script_fd(plan, path)},
      ffmpeg_(writer_args(plan, width, height, fps_num, fps_den, sound), true, false, ::fileno(temp_.file()),
              path, "output", script_.fd) {
    raw_.resize(frame_bytes(width, height, plan.kind));
}

void VideoWriter::write(const PixelImage& image) {
    if (image.width != width_ || image.height != height_ || image.kind != plan_.kind) {
        throw CliError{"output '" + path_ + "': a frame of another size or depth"};
    }
    const size_t pixels = static_cast<size_t>(width_) * static_cast<size_t>(height_);
    const float full = plan_.kind == SampleKind::UINT16 ? 65535.0f : 255.0f;
    const auto sample = [full](float v) {
        return static_cast<unsigned>(std::lround(std::clamp(v, 0.0f, full)));
    };
    for (size_t p = 0; p < pixels; ++p) {
        const float* in = &image.rgba[p * 4];
        const float a = std::clamp(in[3], 0.0f, full);
        for (int c = 0; c < 4; ++c) {
            float v = in[c];
            if (!plan_.alpha) {
                v = c == 3 ? full : v * a / full;  // over black
            }
            const unsigned s = sample(v);
            if (plan_.kind == SampleKind::UINT16) {
                raw_[(p * 4 + c) * 2] = static_cast<unsigned char>(s & 0xff);
                raw_[(p * 4 + c) * 2 + 1] = static_cast<unsigned char>(s >> 8);
            } else {
                raw_[p * 4 + c] = static_cast<unsigned char>(s);
            }
        }
    }
    if (!ffmpeg_.write_all(raw_.data(), raw_.size())) {
        const std::string why = ffmpeg_.stop();
        throw CliError{"output '" + path_ + "': " + (why.empty() ? "ffmpeg stopped taking frames" : why) +
                       "; not written"};
    }
}

void VideoWriter::finish() {
    ffmpeg_.finish();
    temp_.commit();
}
