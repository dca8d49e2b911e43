// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// qel-render writes the file it was asked to write and nothing else: it
// follows no planted link, replaces no read-only file, keeps the mode and
// the other names of a file it replaces, and leaves no temporary file when
// a write fails or the program is stopped.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "cli/image_io.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

void write_text(const std::string& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fputs(text.c_str(), f);
    std::fclose(f);
}

struct Folder {
    ScratchDir dir;
    std::string input = dir.file("in.png");
    Folder() { write_fixture(input, fixture_image(SampleKind::UINT8)); }
    bool has_temporary_file() const {
        for (const std::string& name : dir.entries()) {
            if (name.rfind(".qel-", 0) == 0) {
                return true;
            }
        }
        return false;
    }
};

TEST(OutputSafety, APlantedLinkIsNotFollowedAndAReadOnlyFileIsNotReplaced) {
    Folder f;
    const std::string victim = f.dir.file("victim.txt");
    write_text(victim, "keep me");
    const std::string link = f.dir.file("link.png");
    ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0);
    const std::string dangling = f.dir.file("dangling.png");
    ASSERT_EQ(::symlink(f.dir.file("would_be_created.png").c_str(), dangling.c_str()), 0);
    const std::string read_only = f.dir.file("read_only.png");
    write_text(read_only, "mine, read-only");
    ASSERT_EQ(::chmod(read_only.c_str(), 0444), 0);

    const struct {
        std::string output;
        const char* message;
    } cases[] = {
        {link, "is a symbolic link, which qel-render does not write through"},
        {dangling, "is a symbolic link"},
        {read_only, "is read-only; not replaced"},
    };
    const std::vector<std::string> before = f.dir.entries();
    for (const auto& c : cases) {
        const RunResult r = run_qel_render({"--outer-strength", "5", f.input, c.output});
        EXPECT_EQ(r.status, 1) << c.output;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(f.dir.entries(), before) << c.output;
    }
    EXPECT_EQ(file_bytes(victim), "keep me");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(file_bytes(read_only), "mine, read-only");
}

TEST(OutputSafety, AReplacedFileKeepsItsModeAndItsOtherNames) {
    Folder f;
    const std::string private_file = f.dir.file("private.png");
    write_text(private_file, "old");
    ASSERT_EQ(::chmod(private_file.c_str(), 0600), 0);
    const std::string group_file = f.dir.file("group.png");
    write_text(group_file, "old");
    ASSERT_EQ(::chmod(group_file.c_str(), 0664), 0);
    const std::string linked = f.dir.file("linked.png");
    const std::string other_name = f.dir.file("other_name.png");
    write_text(linked, "old");
    ASSERT_EQ(::link(linked.c_str(), other_name.c_str()), 0);
    struct stat linked_before {};
    ASSERT_EQ(::stat(linked.c_str(), &linked_before), 0);

    for (const std::string& out : {private_file, group_file, linked}) {
        const RunResult r = run_qel_render({"--outer-strength", "5", f.input, out});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    struct stat st {};
    ASSERT_EQ(::stat(private_file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ASSERT_EQ(::stat(group_file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
    ASSERT_EQ(::stat(linked.c_str(), &st), 0);
    EXPECT_EQ(st.st_ino, linked_before.st_ino);
    EXPECT_EQ(st.st_nlink, 2u);
    const std::string rendered = file_bytes(linked);
    EXPECT_EQ(rendered.substr(1, 3), "PNG");
    EXPECT_EQ(file_bytes(other_name), rendered);
    EXPECT_FALSE(f.has_temporary_file());
}

TEST(OutputSafety, EveryFrameGetsItsOwnFileAndFinishedFramesAreKept) {
    Folder f;
    const std::string slot(100, '#');
    const RunResult r = run_qel_render({"--frames", "3", "--outer-strength", "0:6", f.input,
                                        f.dir.file("out_" + slot + ".png")});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* frame : {"1", "2", "3"}) {
        EXPECT_TRUE(file_exists(f.dir.file("out_" + std::string(99, '0') + frame + ".png"))) << frame;
    }
    EXPECT_EQ(f.dir.entries().size(), 4u);

    // A frame that cannot be written is found before any is rendered.
    const std::string blocked = f.dir.file("anim_2.png");
    write_text(blocked, "read-only");
    ASSERT_EQ(::chmod(blocked.c_str(), 0444), 0);
    const RunResult refused = run_qel_render({"--frames", "3", f.input, f.dir.file("anim_#.png")});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("anim_2.png': is read-only"), std::string::npos) << refused.err;
    EXPECT_FALSE(file_exists(f.dir.file("anim_1.png")));
    EXPECT_EQ(file_bytes(blocked), "read-only");

    // A frame that fails while rendering ends the run; the frames before it
    // stay. A finer Quality takes more memory: on a 320 × 240 frame the
    // second frame's passes the memory limit.
    PixelImage frame;
    frame.width = 320;
    frame.height = 240;
    frame.rgba.assign(static_cast<size_t>(frame.width) * frame.height * 4, 255.0f);
    const std::string frame_input = f.dir.file("frame.png");
    write_fixture(frame_input, frame);
    const RunResult stopped = run_qel_render({"--frames", "3", "--memory-limit", "16", "--outer-strength", "200",
                                              "--quality", "1:50", frame_input, f.dir.file("q_#.png")});
    EXPECT_EQ(stopped.status, 1);
    EXPECT_NE(stopped.err.find("more than the memory limit of 16 MB"), std::string::npos) << stopped.err;
    EXPECT_NE(stopped.err.find("frame 2: "), std::string::npos) << stopped.err;
    EXPECT_NE(stopped.err.find("; frame 1 is written and kept"), std::string::npos) << stopped.err;
    EXPECT_TRUE(file_exists(f.dir.file("q_1.png")));
    EXPECT_FALSE(file_exists(f.dir.file("q_2.png")));
}

TEST(OutputSafety, AFailedWriteAndAStopLeaveNoTemporaryFile) {
    Folder f;
    // A frame whose file takes a while to write: 2400 × 2400 16-bit samples
    // that hardly compress.
    PixelImage large;
    large.width = large.height = 2400;
    large.kind = SampleKind::UINT16;
    large.rgba.resize(static_cast<size_t>(large.width) * large.height * 4);
    for (size_t i = 0; i < large.rgba.size(); ++i) {
        large.rgba[i] = static_cast<float>((i * 2654435761u) >> 16 & 0xffff);
    }
    const std::string large_input = f.dir.file("large.png");
    write_fixture(large_input, large);
    const std::vector<std::string> before = f.dir.entries();

    // A file size limit of 1 MB: the write fails with the system's reason,
    // whichever library writes the format (the JPEG library would end the
    // program on its own).
    for (const char* name : {"big.tif", "big.jpg", "big.png"}) {
        const std::string big = f.dir.file(name);
        const RunResult full = RunningQelRender({large_input, big}, [] {
                                   const struct rlimit limit {1 << 20, 1 << 20};
                                   ::setrlimit(RLIMIT_FSIZE, &limit);
                               }).wait();
        EXPECT_EQ(full.status, 1);
        EXPECT_NE(full.err.find("qel-render: output '" + big + "': cannot write ("), std::string::npos) << full.err;
        EXPECT_NE(full.err.find("File too large"), std::string::npos) << full.err;
        EXPECT_EQ(f.dir.entries(), before);
    }

    // SIGTERM while the frame is being written.
    RunningQelRender run({large_input, f.dir.file("out.png")});
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!f.has_temporary_file() && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(f.has_temporary_file()) << "the write was not seen";
    ::kill(run.pid(), SIGTERM);
    const RunResult stopped = run.wait();
    EXPECT_EQ(stopped.signal, SIGTERM);
    EXPECT_EQ(f.dir.entries(), before);

    // Started with the hang-up and interrupt ignored (nohup, a script's
    // background job): those signals leave the render to finish.
    RunningQelRender kept({large_input, f.dir.file("kept.png")}, [] {
        ::signal(SIGHUP, SIG_IGN);
        ::signal(SIGINT, SIG_IGN);
    });
    const auto give_up_kept = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!f.has_temporary_file() && std::chrono::steady_clock::now() < give_up_kept) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ::kill(kept.pid(), SIGHUP);
    ::kill(kept.pid(), SIGINT);
    const RunResult finished = kept.wait();
    EXPECT_EQ(finished.status, 0) << finished.err;
    EXPECT_EQ(finished.signal, 0);
    EXPECT_TRUE(file_exists(f.dir.file("kept.png")));
}

}  // namespace
