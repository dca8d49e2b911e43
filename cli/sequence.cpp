// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "cli/sequence.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "cli/cli_error.h"

namespace {

struct DirCloser {
    void operator()(DIR* d) const { closedir(d); }
};

}  // namespace

FrameRange find_sequence(const std::string& pattern, const std::string& what, const FrameRange* wanted) {
    check_frame_slot(pattern, what);
    // The folder as the frames' paths have it ("%%" of a printf pattern is
    // a percent sign there too).
    const std::filesystem::path a_frame(frame_path(pattern, 0));
    const std::string folder = a_frame.has_parent_path() ? a_frame.parent_path().string() : std::string(".");
    const std::string prefix = a_frame.has_parent_path() ? folder + "/" : std::string();
    const std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
    if (!dir) {
        throw CliError{what + " '" + pattern + "': folder '" + folder + "': " +
                       (errno == ENOENT ? std::string("does not exist") : errno_text(errno))};
    }
    std::vector<int> frames;
    while (const dirent* entry = ::readdir(dir.get())) {
        const int frame = frame_of_path(pattern, prefix + entry->d_name);
        if (frame > kLastFrameNumber) {
            throw CliError{what + " '" + pattern + "': '" + entry->d_name + "' is numbered past the last frame " +
                           std::to_string(kLastFrameNumber)};
        }
        if (frame >= 0) {
            frames.push_back(frame);
        }
    }
    if (frames.empty()) {
        throw CliError{what + " '" + pattern + "': no file of this sequence in '" + folder + "'"};
    }
    std::sort(frames.begin(), frames.end());
    frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
    const FrameRange found{frames.front(), frames.back()};
    const FrameRange range = wanted != nullptr ? *wanted : found;
    if (!found.contains(range)) {
        throw CliError{what + " '" + pattern + "': frames " + range_text(range) + " are not all in the sequence, which runs from " +
                       std::to_string(found.first) + " to " + std::to_string(found.last)};
    }
    // Every frame of the range, in order: the first one not found is named.
    // A folder, a broken link or a pipe named as a frame is refused here,
    // before any frame is rendered.
    auto at = std::lower_bound(frames.begin(), frames.end(), range.first);
    for (int64_t frame = range.first; frame <= range.last; ++frame, ++at) {
        const std::string path = frame_path(pattern, static_cast<int>(frame));
        if (at == frames.end() || *at != frame) {
            throw CliError{what + " '" + pattern + "': frame " + std::to_string(frame) + " is missing ('" + path +
                           "'; the sequence runs from " + std::to_string(found.first) + " to " +
                           std::to_string(found.last) + ")"};
        }
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            const int error = errno;
            throw CliError{what + " '" + path + "': " +
                           (S_ISDIR(st.st_mode) ? std::string("a folder, not an image file")
                            : st.st_mode != 0  ? std::string("not a regular file")
                                               : errno_text(error))};
        }
    }
    return range;
}
