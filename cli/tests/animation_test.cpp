// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "cli/animation.h"
#include "cli/cli_error.h"

namespace {

TEST(Animation, FramePaths) {
    const struct {
        const char* pattern;
        int frame;
        const char* path;
    } cases[] = {
        {"out_####.png", 3, "out_0003.png"},
        {"out_#.png", 12, "out_12.png"},
        {"dir/f_%04d.exr", 7, "dir/f_0007.exr"},
        {"f%d.png", 42, "f42.png"},
        {"f%3d.png", 5, "f  5.png"},
        {"a_%%_%03d.png", 4, "a_%_004.png"},
        {"100%%d_%d.png", 2, "100%d_2.png"},
        {"50%_##.png", 7, "50%_07.png"},
        // '#' in a folder is text; so is "\#" in a file name, and '#' in a
        // printf pattern.
        {"take#1/o_####.png", 7, "take#1/o_0007.png"},
        {"a##/b#/o_#.png", 12, "a##/b#/o_12.png"},
        {"a\\#/o_#.png", 12, "a\\#/o_12.png"},
        {"take\\#1_####.png", 3, "take#1_0003.png"},
        {"\\##.png", 5, "#5.png"},
        {"take#1_%04d.png", 3, "take#1_0003.png"},
        {"d%%/f_%02d.png", 3, "d%/f_03.png"},
        {"a##_##.png", 1, "a##_01.png"},  // refused as a pattern; the last slot is the slot
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(has_frame_slot(c.pattern)) << c.pattern;
        EXPECT_EQ(frame_path(c.pattern, c.frame), c.path);
    }
    // A slot of any length numbers every frame in full.
    const std::string slot(100, '#');
    EXPECT_EQ(frame_path("out_" + slot + ".png", 3), "out_" + std::string(99, '0') + "3.png");
    EXPECT_EQ(frame_path("out_" + slot + ".png", 123456), "out_" + std::string(94, '0') + "123456.png");
}

TEST(Animation, PathsWithoutSlot) {
    // Not a pattern: the path as it is, escapes and all.
    for (const char* p : {"out.png", "100%.png", "%s.png", "%x.png", "100%%d.png", "take#1/out.png",
                          "d_##/a.png", "d_%02d/a.png", "pic\\#1.png"}) {
        EXPECT_FALSE(has_frame_slot(p)) << p;
        EXPECT_EQ(frame_path(p, 3), p);
        EXPECT_NO_THROW(check_frame_slot(p, "output")) << p;
    }
}

TEST(Animation, OneSlotInTheFileName) {
    for (const char* p : {"o_####.png", "take#1/o_##.png", "take\\#1_##.png", "a#_%04d.png", "%%d_%d.png"}) {
        EXPECT_NO_THROW(check_frame_slot(p, "output")) << p;
    }
    const struct {
        const char* pattern;
        const char* message;
    } refused[] = {
        {"o_##_##.png", "output 'o_##_##.png': 2 frame number slots in the file name, where one is allowed "
                        "(write a # that is part of the name as \\#)"},
        {"d/#a#b#.png", "3 frame number slots"},
        {"f_%d_%04d.png", "2 frame number slots"},
        {"d_%02d/f_%04d.png", "the frame number must be in the file name, not in a folder"},
    };
    for (const auto& r : refused) {
        try {
            check_frame_slot(r.pattern, "output");
            ADD_FAILURE() << r.pattern << " was not refused";
        } catch (const CliError& e) {
            EXPECT_NE(e.message.find(r.message), std::string::npos) << e.message;
        }
    }
}

TEST(Animation, LinearRampMeetsBothEnds) {
    EXPECT_EQ(interpolate(10, 50, 1, FrameRange{1, 5}), 10);
    EXPECT_EQ(interpolate(10, 50, 2, FrameRange{1, 5}), 20);
    EXPECT_EQ(interpolate(10, 50, 3, FrameRange{1, 5}), 30);
    EXPECT_EQ(interpolate(10, 50, 5, FrameRange{1, 5}), 50);
    EXPECT_EQ(interpolate(0.1, 0.7, 3, FrameRange{1, 3}), 0.7);
    EXPECT_EQ(interpolate(-3, 3, 1, FrameRange{1, 1}), -3);  // a single frame takes the start
    EXPECT_DOUBLE_EQ(interpolate(0, 1, 2, FrameRange{1, 4}), 1.0 / 3.0);
    // A range of a sequence's own numbers, and frames outside it held.
    EXPECT_EQ(interpolate(10, 50, 1001, FrameRange{1001, 1005}), 10);
    EXPECT_EQ(interpolate(10, 50, 1003, FrameRange{1001, 1005}), 30);
    EXPECT_EQ(interpolate(10, 50, 1005, FrameRange{1001, 1005}), 50);
    EXPECT_EQ(interpolate(10, 50, 7, FrameRange{1001, 1005}), 10);
    EXPECT_EQ(interpolate(10, 50, 2000, FrameRange{1001, 1005}), 50);
}

TEST(Animation, FrameRangesAndFramesOfPaths) {
    EXPECT_EQ(parse_frame_range("frames", "12", true).first, 1);
    EXPECT_EQ(parse_frame_range("frames", "12", true).last, 12);
    EXPECT_EQ(parse_frame_range("chunk", "1001-1048", false).first, 1001);
    EXPECT_EQ(parse_frame_range("chunk", "1001-1048", false).last, 1048);
    for (const auto& [option, text, count_form] :
         std::vector<std::tuple<std::string, std::string, bool>>{{"frames", "0", true},
                                                                  {"frames", "5-3", true},
                                                                  {"frames", "-3", true},
                                                                  {"frames", "1-", true},
                                                                  {"frames", "1-1000000000", true},
                                                                  {"frames", "x", true},
                                                                  {"chunk", "12", false},
                                                                  {"chunk", "1 - 3", false}}) {
        EXPECT_THROW(parse_frame_range(option, text, count_form), CliError) << option << " " << text;
    }
    EXPECT_EQ(frame_of_path("shot_####.exr", "shot_1001.exr"), 1001);
    EXPECT_EQ(frame_of_path("shot_%04d.exr", "shot_0042.exr"), 42);
    EXPECT_EQ(frame_of_path("shot_####.exr", "shot_10010.exr"), 10010);  // a number past the padding
    EXPECT_EQ(frame_of_path("shot_####.exr", "shot_101.exr"), -1);       // short of the padding
    EXPECT_EQ(frame_of_path("shot_####.exr", "shot_01001.exr"), -1);     // padded more than the pattern
    EXPECT_EQ(frame_of_path("shot_####.exr", "shot_1001.exr.tmp"), -1);
    EXPECT_EQ(frame_of_path("100%%_%02d.png", "100%_07.png"), 7);
    EXPECT_EQ(frame_of_path("take#1/o_##.png", "take#1/o_07.png"), 7);
    EXPECT_EQ(frame_of_path("take#1/o_##.png", "take11/o_07.png"), -1);
    EXPECT_EQ(frame_of_path("t\\#_##.png", "t#_42.png"), 42);
    EXPECT_EQ(frame_of_path("out.png", "out.png"), -1);
    // Digits right after the slot belong to the name, not to the number.
    EXPECT_EQ(frame_of_path("o_#1.png", "o_01.png"), 0);
    EXPECT_EQ(frame_of_path("o_#1.png", "o_71.png"), 7);
    EXPECT_EQ(frame_of_path("o_##2.png", "o_1232.png"), 123);
    EXPECT_EQ(frame_of_path("o_#1.png", "o_1.png"), -1);
    EXPECT_EQ(frame_of_path("o_%02d5.png", "o_075.png"), 7);
    // Every frame a pattern writes reads back as that frame.
    for (const char* pattern : {"o_#1.png", "o_##2.png", "o_%d0.png", "shot_####.exr", "t\\#_##.png", "a#"}) {
        for (const int frame : {0, 1, 7, 1234, kLastFrameNumber}) {
            EXPECT_EQ(frame_of_path(pattern, frame_path(pattern, frame)), frame) << pattern << " " << frame;
        }
    }
}

}  // namespace
