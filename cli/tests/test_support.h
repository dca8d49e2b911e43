// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// Helpers shared by the qel-render tests: a scratch folder per test, small
// fixture images, and running the built qel-render.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/pixel_image.h"

// The memory limit of reads in tests that are not about it.
inline constexpr uint64_t kNoMemoryLimit = UINT64_MAX;

// An image's samples as a plain vector, for comparisons.
inline std::vector<float> samples_of(const PixelImage& image) { return {image.rgba.begin(), image.rgba.end()}; }

// A fresh folder under the system's temporary folder, removed by the destructor.
struct ScratchDir {
    std::string path;
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    std::string file(const std::string& name) const { return path + "/" + name; }
    // Names of the entries in the folder, sorted.
    std::vector<std::string> entries() const;
};

struct RunResult {
    int status = -1;  // exit status; -1 when ended by a signal
    int signal = 0;   // the signal that ended it, or 0
    long peak_kb = 0;  // the most memory it held (resident, KB)
    std::string out;
    std::string err;
};

// The built qel-render, started with the arguments (no shell), standard
// input from /dev/null and its output kept for wait(). `in_child` runs in
// the new process before the program starts (to set a limit).
class RunningQelRender {
public:
    explicit RunningQelRender(const std::vector<std::string>& args, void (*in_child)() = nullptr);
    ~RunningQelRender();  // kills and waits for a run not waited for
    RunningQelRender(const RunningQelRender&) = delete;
    RunningQelRender& operator=(const RunningQelRender&) = delete;
    int pid() const { return pid_; }
    RunResult wait();

private:
    ScratchDir logs_;
    int pid_ = -1;
};

RunResult run_qel_render(const std::vector<std::string>& args);

// A 24 × 16 image in the units of `kind`: transparent, with an opaque 8 × 8
// square of colour and a half-transparent pixel.
PixelImage fixture_image(SampleKind kind);

// Writes an image with the tool's own conventions (straight colour, or
// associated where the format wants it).
void write_fixture(const std::string& path, const PixelImage& image);

bool file_exists(const std::string& path);

// The file's bytes; empty when it cannot be read.
std::string file_bytes(const std::string& path);
