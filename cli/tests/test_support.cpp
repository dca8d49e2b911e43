#include "test_support.h"

#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "cli/image_io.h"

namespace fs = std::filesystem;

namespace {

std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return q + "'";
}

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

RunResult run_qel_render(const std::vector<std::string>& args) {
    ScratchDir logs;
    std::string cmd = quote(QEL_RENDER_EXE);
    for (const std::string& a : args) {
        cmd += " " + quote(a);
    }
    cmd += " < /dev/null > " + quote(logs.file("out")) + " 2> " + quote(logs.file("err"));
    const int raw = std::system(cmd.c_str());
    RunResult r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = slurp(logs.file("out"));
    r.err = slurp(logs.file("err"));
    return r;
}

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
