#include <gtest/gtest.h>

#include "cli/animation.h"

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
        {"a##_##.png", 1, "a01_##.png"},  // only the first slot takes the number
        {"a_%%_%03d.png", 4, "a_%_004.png"},
        {"100%%d_%d.png", 2, "100%d_2.png"},
        {"50%_##.png", 7, "50%_07.png"},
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
    for (const char* p : {"out.png", "100%.png", "%s.png", "%x.png", "100%%d.png"}) {
        EXPECT_FALSE(has_frame_slot(p)) << p;
        EXPECT_EQ(frame_path(p, 3), p);
    }
}

TEST(Animation, LinearRampMeetsBothEnds) {
    EXPECT_EQ(interpolate(10, 50, 1, 5), 10);
    EXPECT_EQ(interpolate(10, 50, 2, 5), 20);
    EXPECT_EQ(interpolate(10, 50, 3, 5), 30);
    EXPECT_EQ(interpolate(10, 50, 5, 5), 50);
    EXPECT_EQ(interpolate(0.1, 0.7, 3, 3), 0.7);
    EXPECT_EQ(interpolate(-3, 3, 1, 1), -3);  // a single frame takes the start
    EXPECT_DOUBLE_EQ(interpolate(0, 1, 2, 4), 1.0 / 3.0);
}

}  // namespace
