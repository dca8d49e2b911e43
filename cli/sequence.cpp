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
    const std::filesystem::path as_path(pattern);
    const std::string folder = as_path.has_parent_path() ? as_path.parent_path().string() : std::string(".");
    const std::string prefix = as_path.has_parent_path() ? folder + "/" : std::string();
    if (has_frame_slot(folder)) {
        throw CliError{what + " '" + pattern + "': the frame number must be in the file name, not in a folder"};
    }
    const std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
    if (!dir) {
        throw CliError{what + " '" + pattern + "': folder '" + folder + "': " +
                       (errno == ENOENT ? std::string("does not exist") : std::string(std::strerror(errno)))};
    }
    std::vector<int> frames;
    while (const dirent* entry = ::readdir(dir.get())) {
        const int frame = frame_of_path(pattern, prefix + entry->d_name);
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
    auto at = std::lower_bound(frames.begin(), frames.end(), range.first);
    for (int frame = range.first; frame <= range.last; ++frame, ++at) {
        if (at == frames.end() || *at != frame) {
            throw CliError{what + " '" + pattern + "': frame " + std::to_string(frame) + " is missing ('" +
                           frame_path(pattern, frame) + "'; the sequence runs from " + std::to_string(found.first) +
                           " to " + std::to_string(found.last) + ")"};
        }
    }
    return range;
}
