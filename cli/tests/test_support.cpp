// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "test_support.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "cli/image_io.h"

namespace fs = std::filesystem;

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

ScratchDir::ScratchDir() {
    std::string templ = (fs::temp_directory_path() / "qel-cli-test-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path = templ;
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
}

std::vector<std::string> ScratchDir::entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(path)) {
        names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

RunningQelRender::RunningQelRender(const std::vector<std::string>& args, void (*in_child)()) {
    std::vector<std::string> argv_text{QEL_RENDER_EXE};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argv_text) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    const std::string out = logs_.file("out");
    const std::string err = logs_.file("err");
    pid_ = ::fork();
    if (pid_ < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid_ == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || o < 0 || e < 0 || ::dup2(in, 0) < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0) {
            ::_exit(127);
        }
        if (in_child != nullptr) {
            in_child();
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
}

RunningQelRender::~RunningQelRender() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

RunResult RunningQelRender::wait() {
    int raw = 0;
    struct rusage usage {};
    while (::wait4(pid_, &raw, 0, &usage) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    RunResult r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.signal = WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
    r.peak_kb = usage.ru_maxrss;
    r.out = slurp(logs_.file("out"));
    r.err = slurp(logs_.file("err"));
    return r;
}

RunResult run_qel_render(const std::vector<std::string>& args) { return RunningQelRender(args).wait(); }

PixelImage fixture_image(SampleKind kind) {
    PixelImage img;
    img.width = 24;
    img.height = 16;
    img.kind = kind;
    img.rgba.assign(static_cast<size_t>(img.width) * img.height * 4, 0.0f);
    const float full = static_cast<float>(full_scale(kind));
    for (int y = 4; y < 12; ++y) {
        for (int x = 4; x < 12; ++x) {
            float* p = &img.rgba[(static_cast<size_t>(y) * img.width + x) * 4];
            p[0] = full;
            p[1] = kind == SampleKind::FLOAT ? 0.5f : std::floor(full * 0.5f);
            p[2] = static_cast<float>(x - 4) * (kind == SampleKind::FLOAT ? 0.125f : std::floor(full / 8));
            p[3] = full;
        }
    }
    float* half = &img.rgba[(static_cast<size_t>(2) * img.width + 18) * 4];
    half[0] = half[1] = half[2] = kind == SampleKind::FLOAT ? 0.25f : std::floor(full / 4);
    half[3] = kind == SampleKind::FLOAT ? 0.5f : std::floor(full / 2);
    return img;
}

void write_fixture(const std::string& path, const PixelImage& image) {
    OutputPlan plan = plan_output(path, depth_for(image.kind));
    if (plan.kind != image.kind) {
        throw std::runtime_error("fixture format does not hold its kind: " + path);
    }
    write_image(path, image, plan);
}

bool file_exists(const std::string& path) { return fs::exists(path); }

std::string file_bytes(const std::string& path) { return slurp(path); }
