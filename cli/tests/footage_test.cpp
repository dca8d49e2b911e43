// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// qel-render on footage: numbered image sequences, frame ranges, keyframes,
// chunks of an animation and resumed runs, each checked against single
// renders or a whole run.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "cli/animation.h"
#include "cli/image_io.h"
#include "test_support.h"

namespace {

// A sequence shot_1001.png to shot_1004.png whose square moves frame by frame.
struct Footage {
    ScratchDir dir;
    std::string sequence = dir.file("shot_####.png");
    Footage() {
        for (int frame = 1001; frame <= 1004; ++frame) {
            PixelImage image = fixture_image(SampleKind::UINT8);
            std::fill(image.rgba.begin(), image.rgba.end(), 0.0f);
            for (int y = 4; y < 12; ++y) {
                for (int x = frame - 1000; x < frame - 992; ++x) {
                    float* p = &image.rgba[(static_cast<size_t>(y) * image.width + x) * 4];
                    p[0] = 250;
                    p[1] = static_cast<float>(frame % 256);
                    p[3] = 255;
                }
            }
            write_fixture(frame_path(sequence, frame), image);
        }
    }
    std::string out(const std::string& name) const { return dir.file(name); }
};

TEST(Footage, ASequenceKeepsItsFrameNumbersAndEachFrameIsASingleRender) {
    Footage f;
    const RunResult r = run_qel_render({"--outer-strength", "8", f.sequence, f.out("out_####.png")});
    ASSERT_EQ(r.status, 0) << r.err;
    for (int frame = 1001; frame <= 1004; ++frame) {
        const std::string single = f.out("single_" + std::to_string(frame) + ".png");
        ASSERT_EQ(run_qel_render({"--outer-strength", "8", frame_path(f.sequence, frame), single}).status, 0);
        EXPECT_EQ(file_bytes(f.out("out_" + std::to_string(frame) + ".png")), file_bytes(single)) << frame;
    }
    // Not a terminal: one line per finished frame.
    EXPECT_NE(r.err.find("qel-render: frame 1004 done (4 of 4"), std::string::npos) << r.err;

    // --frames picks frames of the sequence.
    const RunResult some = run_qel_render({"--frames", "1002-1003", f.sequence, f.out("some_%d.png")});
    ASSERT_EQ(some.status, 0) << some.err;
    EXPECT_FALSE(file_exists(f.out("some_1001.png")));
    EXPECT_TRUE(file_exists(f.out("some_1002.png")) && file_exists(f.out("some_1003.png")));
    EXPECT_FALSE(file_exists(f.out("some_1004.png")));
}

TEST(Footage, AKeyedFrameRendersAsTheStillOfItsValue) {
    Footage f;
    const std::string still = frame_path(f.sequence, 1001);
    const RunResult r = run_qel_render({"--frames", "1-3", "--outer-strength", "1=0,3=12", "--center", "1=2,2;3=20,9",
                                        still, f.out("key_#.png")});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(run_qel_render({"--outer-strength", "12", "--center", "20,9", still, f.out("at_key.png")}).status, 0);
    ASSERT_EQ(run_qel_render({"--outer-strength", "6", "--center", "11,5.5", still, f.out("between.png")}).status, 0);
    EXPECT_EQ(file_bytes(f.out("key_3.png")), file_bytes(f.out("at_key.png")));
    EXPECT_EQ(file_bytes(f.out("key_2.png")), file_bytes(f.out("between.png")));
    EXPECT_EQ(file_bytes(f.out("key_1.png")), file_bytes(still));  // strength 0: the input, rewritten
}

TEST(Footage, ChunksAndResumedRunsWriteTheFilesOfAWholeRun) {
    Footage f;
    // A 16-bit frame among 8-bit ones: the animation renders at its first
    // frame's depth, whichever frame a chunk starts at.
    PixelImage deep = read_image(frame_path(f.sequence, 1004), "input", 1ull << 30);
    for (float& v : deep.rgba) v *= 257.0f;
    deep.kind = SampleKind::UINT16;
    write_fixture(frame_path(f.sequence, 1004), deep);
    const std::vector<std::string> animation = {"--outer-strength", "0:30", "--center=1001=4,4;1004=20,12",
                                                "--quality", "2:9", f.sequence};
    const auto run = [&](std::vector<std::string> extra, const std::string& output) {
        std::vector<std::string> args = animation;
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(f.out(output));
        return run_qel_render(args);
    };
    ASSERT_EQ(run({}, "whole_####.png").status, 0);
    for (const char* chunk : {"1004-1004", "1003-1003", "1001-1001", "1002-1002"}) {
        const RunResult r = run({"--chunk", chunk}, "chunk_####.png");
        ASSERT_EQ(r.status, 0) << chunk << ": " << r.err;
    }
    for (int frame = 1001; frame <= 1004; ++frame) {
        const std::string n = std::to_string(frame);
        EXPECT_EQ(file_bytes(f.out("chunk_" + n + ".png")), file_bytes(f.out("whole_" + n + ".png"))) << frame;
    }

    // A restarted run renders only what is missing; a temporary file of an
    // interrupted write does not count as a frame.
    ASSERT_EQ(::unlink(f.out("chunk_1002.png").c_str()), 0);
    ASSERT_EQ(::unlink(f.out("chunk_1004.png").c_str()), 0);
    const std::string kept = f.out("chunk_1003.png");
    std::FILE* marker = std::fopen(kept.c_str(), "wb");
    std::fputs("finished before", marker);
    std::fclose(marker);
    std::FILE* stale = std::fopen(f.out(".qel-AbC123").c_str(), "wb");
    std::fclose(stale);
    const RunResult resumed = run({"--skip-existing"}, "chunk_####.png");
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_NE(resumed.err.find("frame 1004 done (2 of 2"), std::string::npos) << resumed.err;
    EXPECT_EQ(file_bytes(kept), "finished before");
    for (const char* frame : {"1002", "1004"}) {
        EXPECT_EQ(file_bytes(f.out(std::string("chunk_") + frame + ".png")),
                  file_bytes(f.out(std::string("whole_") + frame + ".png")));
    }
    const RunResult nothing = run({"--skip-existing"}, "whole_####.png");
    EXPECT_EQ(nothing.status, 0);
    EXPECT_NE(nothing.err.find("all written already"), std::string::npos) << nothing.err;
}

TEST(Footage, ListFramesGivesTheAnimationsFirstAndLastFrame) {
    Footage f;
    const struct {
        std::vector<std::string> args;
        const char* out;
    } cases[] = {
        {{"--list-frames", f.sequence, f.out("o_####.png")}, "1001 1004\n"},
        {{"--list-frames", "--frames", "1002-1003", f.sequence, f.out("o_####.png")}, "1002 1003\n"},
        {{"--list-frames", "--frames", "6", frame_path(f.sequence, 1001), f.out("o_#.png")}, "1 6\n"},
        {{"--list-frames", "--chunk", "4-5", "--frames", "3-9", frame_path(f.sequence, 1001), f.out("o_#.png")},
         "3 9\n"},
    };
    for (const auto& c : cases) {
        const RunResult r = run_qel_render(c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
    }
    EXPECT_EQ(f.dir.entries().size(), 4u);  // nothing rendered
}

TEST(Footage, BadFootageIsRefusedAndWritesNothing) {
    Footage f;
    ASSERT_EQ(::unlink(frame_path(f.sequence, 1003).c_str()), 0);
    const std::string still = frame_path(f.sequence, 1001);
    const std::string out = f.out("out_####.png");
    // s_1.png to s_12.png: written to s_1#.png, frame 1 would go over frame 11.
    for (int frame = 1; frame <= 12; ++frame) {
        std::FILE* copy = std::fopen(f.out("s_" + std::to_string(frame) + ".png").c_str(), "wb");
        const std::string bytes = file_bytes(still);
        std::fwrite(bytes.data(), 1, bytes.size(), copy);
        std::fclose(copy);
    }
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{f.sequence, out}, "frame 1003 is missing ("},
        {{"--frames", "1001-1002", f.sequence, f.out("x.png")}, "an animation needs a frame number in OUTPUT"},
        {{"--frames", "1000-1002", f.sequence, out}, "frames 1000-1002 are not all in the sequence, which runs from 1001"},
        {{f.out("none_####.png"), out}, "no file of this sequence"},
        {{f.out("d_##/a.png"), out}, "the frame number must be in the file name"},
        {{"--frames", "1-5", "--chunk", "4-6", still, out}, "--chunk 4-6 is outside the animation's frames 1-5"},
        {{"--chunk", "1-1", still, f.out("x.png")}, "--chunk needs an animation"},
        {{"--frames", "3", "--codec", "ffv1", still, out}, "--codec is for a video OUTPUT"},
        {{"--frames", "3", "--fps", "25", still, out}, "--fps is for a video OUTPUT"},
        {{"--frames", "3", "--outer-strength", "3=1,2=4", still, out}, "keyframes go in increasing frame order"},
        {{"--frames", "1001-1002", "--quality", "0:4", f.sequence, out}, "--quality: 0 is out of range"},
        {{"--list-frames", "--quality", "0:4", "--frames", "3", still, out}, "--quality: 0 is out of range"},
        {{f.out("s_#.png"), f.out("s_1#.png")}, "output '" + f.out("s_11.png") +
                                                   "' is input frame 11, which frame 1 would replace"},
    };
    const std::vector<std::string> before = f.dir.entries();
    for (const auto& c : cases) {
        const RunResult r = run_qel_render(c.args);
        EXPECT_EQ(r.status, 1) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << "expected '" << c.message << "', got: " << r.err;
        EXPECT_EQ(f.dir.entries(), before) << c.message;
    }

    // A folder named as a frame is refused before any frame is rendered.
    ASSERT_EQ(::mkdir(frame_path(f.sequence, 1003).c_str(), 0700), 0);
    const RunResult folder = run_qel_render({f.sequence, out});
    EXPECT_EQ(folder.status, 1);
    EXPECT_NE(folder.err.find("shot_1003.png': a folder, not an image file"), std::string::npos) << folder.err;
    EXPECT_EQ(f.dir.entries().size(), before.size() + 1);  // the folder alone
}

}  // namespace
