// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// qel-render on footage: numbered image sequences, frame ranges, keyframes,
// chunks of an animation and resumed runs, each checked against single
// renders or a whole run.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cli/animation.h"
#include "cli/image_io.h"
#include "test_support.h"

namespace {

// A sequence shot_1001.png to shot_1004.png whose square moves frame by frame.
struct Footage {
    // Members are built in the order they are declared, so dir has to stay above sequence, whose
    // initialiser calls dir.file.
    ScratchDir dir;
    std::string sequence = dir.file("shot_####.png");
    Footage() {
        for (int frame = 1001; frame <= 1004; ++frame) {
            PixelImage image = fixture_image(SampleKind::UINT8);
            // Clearing all four channels, alpha included, leaves everything outside the square
            // transparent black.
            std::fill(image.rgba.begin(), image.rgba.end(), 0.0f);
            for (int y = 4; y < 12; ++y) {
                // The square is 8 by 8 pixels and moves one pixel right a frame: columns 1 to 8 in
                // frame 1001, 4 to 11 in frame 1004. The fixture image must be at least 12 pixels
                // wide and high, or these writes leave the buffer.
                for (int x = frame - 1000; x < frame - 992; ++x) {
                    float* p = &image.rgba[(static_cast<size_t>(y) * image.width + x) * 4];
                    p[0] = 250;
                    // Green also tells the frames apart, 233 in frame 1001 up to 236 in frame
                    // 1004, so a picture written under the wrong number shows in a byte
                    // comparison.
                    p[1] = static_cast<float>(frame % 256);
                    p[3] = 255;
                }
            }
            write_fixture(frame_path(sequence, frame), image);
        }
    }
    std::string out(const std::string& name) const { return dir.file(name); }
};

// The sequence run comes first, then each frame is rendered by a process of its own with the same
// setting. Comparing the files byte for byte covers the pixels, the depth and the frame number in
// the name together.
TEST(Footage, ASequenceKeepsItsFrameNumbersAndEachFrameIsASingleRender) {
    Footage f;
    // The numbers come from the input files: 1001 to 1004 go into the output's slot unchanged and
    // are not counted again from 1.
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

// Frames of two depths are mixed in one sequence. Without --depth each output must equal the frame
// rendered alone, and with --depth 16 every output must be 16-bit, also those from 8-bit frames.
TEST(Footage, EachFrameRendersAtItsOwnDepth) {
    Footage f;
    // 8, 16, 8 and 16 bits; a noise layer follows each frame's depth.
    for (int frame : {1002, 1004}) {
        PixelImage deep = read_image(frame_path(f.sequence, frame), "input", 1ull << 30);
        // A factor of 257 takes the 8-bit range exactly onto the 16-bit one: 255 becomes 65535,
        // and the square's red of 250 becomes 64250.
        for (float& v : deep.rgba) v *= 257.0f;
        // The kind says which range the samples are in, so it has to change together with the
        // values.
        deep.kind = SampleKind::UINT16;
        write_fixture(frame_path(f.sequence, frame), deep);
    }
    // The noise layer is frame 1003, which stays 8-bit, so the 16-bit frames use a layer of
    // another depth than their own.
    const std::vector<std::string> settings = {"--outer-strength", "9", "--noise-variation", "60", "--noise-type",
                                               "layer", "--noise-layer", frame_path(f.sequence, 1003)};
    // The command line is built as shared settings, then the case's own options, then INPUT and
    // OUTPUT. args is taken by value because the lambda changes it.
    const auto render = [&](std::vector<std::string> args, const std::string& input, const std::string& output) {
        args.insert(args.begin(), settings.begin(), settings.end());
        args.push_back(input);
        args.push_back(f.out(output));
        return run_qel_render(args);
    };
    const RunResult r = render({}, f.sequence, "out_####.png");
    ASSERT_EQ(r.status, 0) << r.err;
    const RunResult forced = render({"--depth", "16"}, f.sequence, "all16_####.png");
    ASSERT_EQ(forced.status, 0) << forced.err;
    for (int frame = 1001; frame <= 1004; ++frame) {
        const std::string n = std::to_string(frame);
        ASSERT_EQ(render({}, frame_path(f.sequence, frame), "single_" + n + ".png").status, 0);
        EXPECT_EQ(file_bytes(f.out("out_" + n + ".png")), file_bytes(f.out("single_" + n + ".png"))) << frame;
        // Only frames 1002 and 1004 were rewritten at 16 bits, so an even number stands for a deep
        // frame.
        EXPECT_EQ(read_image(f.out("out_" + n + ".png"), "output", 1ull << 30).kind,
                  frame % 2 == 0 ? SampleKind::UINT16 : SampleKind::UINT8)
            << frame;
        EXPECT_EQ(read_image(f.out("all16_" + n + ".png"), "output", 1ull << 30).kind, SampleKind::UINT16) << frame;
    }
}

// A keyed frame is compared with a plain render of a still, given the value that the frame should
// have. This covers a frame on a key and one halfway between two keys.
TEST(Footage, AKeyedFrameRendersAsTheStillOfItsValue) {
    Footage f;
    const std::string still = frame_path(f.sequence, 1001);
    // Frame 2 lies midway between the keys at 1 and 3, so strength is (0 + 12) / 2 = 6 and the
    // centre is ((2 + 20) / 2, (2 + 9) / 2) = 11,5.5. Centre keys are split by semicolons because
    // the comma already separates x from y.
    const RunResult r = run_qel_render({"--frames", "1-3", "--outer-strength", "1=0,3=12", "--center", "1=2,2;3=20,9",
                                        still, f.out("key_#.png")});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(run_qel_render({"--outer-strength", "12", "--center", "20,9", still, f.out("at_key.png")}).status, 0);
    ASSERT_EQ(run_qel_render({"--outer-strength", "6", "--center", "11,5.5", still, f.out("between.png")}).status, 0);
    EXPECT_EQ(file_bytes(f.out("key_3.png")), file_bytes(f.out("at_key.png")));
    EXPECT_EQ(file_bytes(f.out("key_2.png")), file_bytes(f.out("between.png")));
    // Byte equality also needs write_fixture and qel-render to encode equal pixels in the same
    // way.
    EXPECT_EQ(file_bytes(f.out("key_1.png")), file_bytes(still));  // strength 0: the input, rewritten
}

// One whole run gives the reference files. Chunks of one frame each, and later a resumed run over
// a damaged set of those chunks, must reproduce them byte for byte.
TEST(Footage, ChunksAndResumedRunsWriteTheFilesOfAWholeRun) {
    Footage f;
    // A 16-bit frame among 8-bit ones renders and is written at 16 bits,
    // whichever frame a chunk starts at, and the others at 8.
    PixelImage deep = read_image(frame_path(f.sequence, 1004), "input", 1ull << 30);
    for (float& v : deep.rgba) v *= 257.0f;
    deep.kind = SampleKind::UINT16;
    write_fixture(frame_path(f.sequence, 1004), deep);
    // Values that change over time must be worked out from the animation's full range 1001 to
    // 1004. If a ramp such as 0:30 were spread over the chunk instead, a chunk of one frame could
    // not match the whole run. The centre keys use the numbers in the file names.
    const std::vector<std::string> animation = {"--outer-strength", "0:30", "--center=1001=4,4;1004=20,12",
                                                "--quality", "2:9", f.sequence};
    // The sequence is already the last entry of animation, so the extra options land between INPUT
    // and OUTPUT and must be accepted there too.
    const auto run = [&](std::vector<std::string> extra, const std::string& output) {
        std::vector<std::string> args = animation;
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(f.out(output));
        return run_qel_render(args);
    };
    ASSERT_EQ(run({}, "whole_####.png").status, 0);
    // The chunks run out of order and one frame at a time, so no frame can lean on an earlier one
    // having been rendered in the same process.
    for (const char* chunk : {"1004-1004", "1003-1003", "1001-1001", "1002-1002"}) {
        const RunResult r = run({"--chunk", chunk}, "chunk_####.png");
        ASSERT_EQ(r.status, 0) << chunk << ": " << r.err;
    }
    for (int frame = 1001; frame <= 1004; ++frame) {
        const std::string n = std::to_string(frame);
        EXPECT_EQ(file_bytes(f.out("chunk_" + n + ".png")), file_bytes(f.out("whole_" + n + ".png"))) << frame;
        EXPECT_EQ(read_image(f.out("whole_" + n + ".png"), "output", 1ull << 30).kind,
                  frame == 1004 ? SampleKind::UINT16 : SampleKind::UINT8)
            << frame;
    }

    // A restarted run renders only what is missing; a temporary file of an
    // interrupted write does not count as a frame.
    ASSERT_EQ(::unlink(f.out("chunk_1002.png").c_str()), 0);
    ASSERT_EQ(::unlink(f.out("chunk_1004.png").c_str()), 0);
    const std::string kept = f.out("chunk_1003.png");
    // This picture is not the render of frame 1003, so a run that rendered the frame again would
    // change its bytes and fail the comparison with finished_before.
    write_fixture(kept, fixture_image(SampleKind::UINT8));  // finished before, otherwise
    const std::string finished_before = file_bytes(kept);
    std::FILE* stale = std::fopen(f.out(".qel-AbC123").c_str(), "wb");
    std::fclose(stale);
    // No --chunk is given, so all four frames are considered: 1001 and 1003 exist and are kept,
    // 1002 and 1004 were removed and are rendered.
    const RunResult resumed = run({"--skip-existing"}, "chunk_####.png");
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    // The total counts the frames still to render, 2, and not the animation's 4.
    EXPECT_NE(resumed.err.find("frame 1004 done (2 of 2"), std::string::npos) << resumed.err;
    EXPECT_EQ(file_bytes(kept), finished_before);
    for (const char* frame : {"1002", "1004"}) {
        // The refilled frames still take their values from the whole animation, although only two
        // frames were rendered.
        EXPECT_EQ(file_bytes(f.out(std::string("chunk_") + frame + ".png")),
                  file_bytes(f.out(std::string("whole_") + frame + ".png")));
    }
    const RunResult nothing = run({"--skip-existing"}, "whole_####.png");
    EXPECT_EQ(nothing.status, 0);
    EXPECT_NE(nothing.err.find("all written already"), std::string::npos) << nothing.err;
}

// The range printed is that of the animation. A sequence gives its own numbers unless --frames
// narrows them, a single number such as --frames 6 on a still means 1 to 6, and --chunk 4-5 leaves
// the range 3 to 9 as it is.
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
        // Standard output is compared whole, newline included, so a script can read the two
        // numbers without other text around them.
        EXPECT_EQ(r.out, c.out);
    }
    // The four entries are the fixture's own frames.
    EXPECT_EQ(f.dir.entries().size(), 4u);  // nothing rendered
}

// Each case must end with status 1, name its reason on stderr and leave the folder's listing as it
// was.
TEST(Footage, BadFootageIsRefusedAndWritesNothing) {
    Footage f;
    // The gap at 1003 serves the first case. Cases that need a readable input use frame 1001 as a
    // still or ask for 1001-1002, which avoids the gap.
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
        // A std::string and not a const char*, because the last case builds its message from the
        // scratch folder's path.
        std::string message;
    } cases[] = {
        {{f.sequence, out}, "frame 1003 is missing ("},
        {{"--frames", "1001-1002", f.sequence, f.out("x.png")}, "an animation needs a frame number in OUTPUT"},
        {{"--frames", "1000-1002", f.sequence, out}, "frames 1000-1002 are not all in the sequence, which runs from 1001"},
        {{f.out("none_####.png"), out}, "no file of this sequence"},
        {{f.out("d_%02d/a_%02d.png"), out}, "the frame number must be in the file name"},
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
    // Taken after the gap and the s_ copies are made, so that the comparison sees only what the
    // runs add or remove.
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

// Every file under a folder (by path inside it) with its bytes.
std::map<std::string, std::string> files_under(const std::string& folder) {
    // A std::map keeps the paths sorted, and changed() relies on that for the order of its result.
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        // Paths relative to the folder let the cases name files such as take#1/o_01.png without
        // knowing the scratch folder.
        const std::string name = std::filesystem::relative(entry.path(), folder).string();
        // A folder has no bytes to read, so it gets a fixed marker; a folder created by a run then
        // shows up as a new entry.
        files[name] = entry.is_directory() ? std::string("<folder>") : file_bytes(entry.path().string());
    }
    return files;
}

// The paths that are new or changed.
std::vector<std::string> changed(const std::map<std::string, std::string>& before,
                                 const std::map<std::string, std::string>& after) {
    // New and changed paths come first in sorted order, with removed ones after them. Contents are
    // compared and not file times, so a file rewritten with the same bytes does not count as
    // changed.
    std::vector<std::string> names;
    for (const auto& [name, bytes] : after) {
        const auto it = before.find(name);
        if (it == before.end() || it->second != bytes) {
            names.push_back(name);
        }
    }
    for (const auto& [name, bytes] : before) {
        if (after.count(name) == 0) {
            // No case expects a name with this prefix, so a file that disappears makes its case
            // fail.
            names.push_back("removed " + name);
        }
    }
    return names;
}

// Each case takes a snapshot of its folder, runs the tool once and compares the exact set of new
// or changed files. This shows both that the right names were written and that nothing else was
// touched.
TEST(Footage, FrameSlotsAndFinishedFramesTouchOnlyTheFilesNamed) {
    // Each case in a folder of its own holding in.png, in#1.png, the
    // sequence s_1.png to s_3.png, the folder take#1 and the outputs set up
    // by the case: "png" a finished frame (not the render's), "empty" a
    // zero-byte file, "cut" a frame cut short, "text" something else.
    const struct {
        std::vector<std::pair<std::string, std::string>> existing;
        std::vector<std::string> args;  // the last two are INPUT and OUTPUT, inside the folder
        int status;
        std::vector<std::string> written;  // what is new or changed afterwards, sorted
        std::string message;
    } cases[] = {
        // A still's OUTPUT is the file named; an INPUT that exists is that file.
        {{}, {"in.png", "pic#1.png"}, 0, {"pic#1.png"}, ""},
        {{}, {"in#1.png", "o#.png"}, 0, {"o#.png"}, ""},
        {{}, {"in.png", "take#1/o_##.png"}, 0, {"take#1/o_##.png"}, ""},
        // An animation's slot is in the file name; '#' in a folder is text.
        {{}, {"s_#.png", "take#1/o_##.png"}, 0, {"take#1/o_01.png", "take#1/o_02.png", "take#1/o_03.png"}, ""},
        {{}, {"--frames", "2", "in#1.png", "take#1/o_#.png"}, 0, {"take#1/o_1.png", "take#1/o_2.png"}, ""},
        {{}, {"s_#.png", "o\\#_#.png"}, 0, {"o#_1.png", "o#_2.png", "o#_3.png"}, ""},
        {{}, {"s_#.png", "o#_%02d.png"}, 0, {"o#_01.png", "o#_02.png", "o#_03.png"}, ""},
        {{{"t#_1.png", "png"}, {"t#_2.png", "png"}}, {"t\\#_#.png", "u_#.png"}, 0, {"u_1.png", "u_2.png"}, ""},
        {{}, {"s_#.png", "o_#_#.png"}, 1, {}, "2 frame number slots in the file name"},
        {{}, {"s_%d.png", "take#1/o_%d_%d.png"}, 1, {}, "2 frame number slots in the file name"},
        // An OUTPUT that names the input frames, or the input file.
        {{}, {"s_#.png", "s_#.png"}, 1, {}, "is input frame 1: OUTPUT names the input frames"},
        {{}, {"--frames", "2-3", "s_#.png", "s_%d.png"}, 1, {}, "is input frame 2: OUTPUT names the input frames"},
        {{}, {"--in-place", "s_#.png", "s_#.png"}, 0, {"s_1.png", "s_2.png", "s_3.png"}, ""},
        {{}, {"in.png", "./in.png"}, 1, {}, "is the input file; not replaced"},
        {{}, {"--in-place", "in.png", "in.png"}, 0, {"in.png"}, ""},
        // --skip-existing keeps finished frames only.
        {{{"o_1.png", "png"}, {"o_2.png", "empty"}, {"o_3.png", "cut"}},
         {"--skip-existing", "s_#.png", "o_#.png"}, 0, {"o_2.png", "o_3.png"}, "o_3.png': "},
        {{{"o_1.png", "text"}, {"o_2.png", "png"}, {"o_3.png", "png"}},
         {"--skip-existing", "s_#.png", "o_#.png"}, 0, {"o_1.png"}, "o_1.png': not a PNG file"},
        {{{"o_1.png", "png"}, {"o_2.png", "png"}, {"o_3.png", "png"}},
         {"--skip-existing", "s_#.png", "o_#.png"}, 0, {}, "all written already"},
        {{{"o_2.png", "cut"}}, {"--skip-existing", "--chunk", "2-3", "s_#.png", "o_#.png"}, 0,
         {"o_2.png", "o_3.png"}, ""},
    };
    const PixelImage finished = fixture_image(SampleKind::UINT8);
    for (const auto& c : cases) {
        // A new folder for each case keeps one case's outputs from counting as existing files in
        // the next.
        ScratchDir dir;
        write_fixture(dir.file("in.png"), finished);
        write_fixture(dir.file("in#1.png"), finished);
        ASSERT_EQ(::mkdir(dir.file("take#1").c_str(), 0700), 0);
        for (int frame = 1; frame <= 3; ++frame) {
            PixelImage image = fixture_image(SampleKind::UINT8);
            // Sets red in pixel number frame of the first row (index 4 for frame 1, 12 for frame
            // 3), to mark each input with its own number.
            image.rgba[static_cast<size_t>(frame) * 4] = 200;
            write_fixture(dir.file("s_" + std::to_string(frame) + ".png"), image);
        }
        const std::string png = file_bytes(dir.file("in.png"));
        for (const auto& [name, kind] : c.existing) {
            std::FILE* file = std::fopen(dir.file(name).c_str(), "wb");
            // Half a PNG still starts with the PNG signature, so "cut" is recognised as a PNG and
            // fails only when its contents are read, whereas "text" fails at the start. Any other
            // kind, "empty" among them, gives a file of zero bytes.
            const std::string bytes = kind == "png" ? png : kind == "cut" ? png.substr(0, png.size() / 2)
                                                      : kind == "text"  ? std::string("finished before")
                                                                        : std::string();
            std::fwrite(bytes.data(), 1, bytes.size(), file);
            std::fclose(file);
        }
        std::vector<std::string> args = {"--outer-strength", "6"};
        for (size_t i = 0; i < c.args.size(); ++i) {
            // Only the last two arguments are paths in the folder; options and their values pass
            // unchanged. With four arguments, i + 2 >= 4 picks indices 2 and 3.
            args.push_back(i + 2 >= c.args.size() ? dir.file(c.args[i]) : c.args[i]);
        }
        const std::string shown = args[args.size() - 2] + " " + args.back();
        // The snapshot follows the setup of existing outputs, so one that --skip-existing keeps
        // does not appear among the changes.
        const auto before = files_under(dir.path);
        const RunResult r = run_qel_render(args);
        EXPECT_EQ(r.status, c.status) << shown << ": " << r.err;
        // An empty message is found at position 0 of any text, so cases with "" check nothing
        // here.
        EXPECT_NE(r.err.find(c.message), std::string::npos) << shown << ": expected '" << c.message
                                                             << "', got: " << r.err;
        const auto after = files_under(dir.path);
        EXPECT_EQ(changed(before, after), c.written) << shown;
        // What was written reads whole, and is the render of its input.
        for (const std::string& name : c.written) {
            EXPECT_NO_THROW(read_image(dir.file(name), "output", 1ull << 30)) << name;
        }
        // Only for this pattern does swapping the first letter give the input's name: o_2.png
        // becomes s_2.png.
        if (c.status == 0 && c.args.back() == "o_#.png") {
            for (const std::string& name : c.written) {
                const std::string single = dir.file("single.png");
                ASSERT_EQ(run_qel_render({"--outer-strength", "6", dir.file("s" + name.substr(1)), single}).status, 0);
                // The bytes come from the snapshot taken before single.png was written, so this
                // extra file does not disturb the comparison. single.png itself is replaced for
                // each name.
                EXPECT_EQ(after.at(name), file_bytes(single)) << name;
            }
        }
    }
}

}  // namespace
