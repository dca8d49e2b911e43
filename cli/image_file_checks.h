// What reading and writing image files share, whichever library does it:
// the checks on the paths, the temporary file beside the output, and the
// conversion of straight sample values to the file's integer samples.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "cli/cli_error.h"

// The folder an output file goes into ("." for a bare file name).
inline std::filesystem::path folder_of(const std::string& path) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    return parent.empty() ? std::filesystem::path(".") : parent;
}

// Throws a clear error when `path` is missing or a folder; `what` names it.
inline void check_input_file(const std::string& path, const std::string& what) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        throw CliError{what + " '" + path + "': no such file"};
    }
    if (std::filesystem::is_directory(path, ec)) {
        throw CliError{what + " '" + path + "': is a folder, not an image file"};
    }
}

// Throws a clear error when the output's folder is missing or not writable.
inline void check_output_folder(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path folder = folder_of(path);
    if (!std::filesystem::is_directory(folder, ec)) {
        throw CliError{"output '" + path + "': folder '" + folder.string() + "' does not exist"};
    }
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        throw CliError{"output '" + path + "': folder '" + folder.string() + "' is not writable"};
    }
}

// The temporary file beside an output, renamed into place once written.
inline std::filesystem::path temporary_beside(const std::string& path) {
    return folder_of(path) /
           ("." + std::filesystem::path(path).filename().string() + ".tmp-" + std::to_string(::getpid()));
}

// Sample values rounded to the nearest integer and limited to 0 .. full; NaN
// gives 0.
template <typename T>
std::vector<T> to_samples(const std::vector<float>& values, double full) {
    std::vector<T> out(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        const double v = std::isnan(values[i]) ? 0.0 : std::floor(values[i] + 0.5);
        out[i] = static_cast<T>(std::clamp(v, 0.0, full));
    }
    return out;
}
