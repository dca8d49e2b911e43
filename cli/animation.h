// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// Frame numbering and parameter animation: frame slots in file names, frame
// ranges, and values along an animation (a START:END ramp or keyframes).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Frame slots. Only a file name holds one, never a folder: a run of '#'
// (a run of n is the number zero-padded to n digits) or a printf integer
// conversion (%d, %4d, %04d; in such a pattern '#' is text and "%%" is a
// percent sign anywhere in the path). A '#' written "\#" is a '#' of the
// name in either form.

// True when the path's file name holds a frame slot.
bool has_frame_slot(const std::string& pattern);

// Throws CliError naming the pattern as `what` ("input", "output") when its
// file name holds more than one slot, or a printf pattern's folder holds a
// conversion.
void check_frame_slot(const std::string& pattern, const std::string& what);

// The pattern with its slot replaced by the frame number (with the file
// name's last slot when there are several).
std::string frame_path(const std::string& pattern, int frame);

// The frame number `path` stands for under the pattern (frame_path(pattern,
// n) == path), or -1 when it is not one of the pattern's paths.
int frame_of_path(const std::string& pattern, const std::string& path);

// Frames first to last, both included.
struct FrameRange {
    int first = 1;
    int last = 1;
    int64_t count() const { return int64_t{last} - first + 1; }
    bool contains(int frame) const { return frame >= first && frame <= last; }
    bool contains(const FrameRange& r) const { return r.first >= first && r.last <= last; }
};

// The highest frame number and the most frames an animation may have.
inline constexpr int kLastFrameNumber = 999999999;
inline constexpr int64_t kMostFrames = 1000000;

// "A-B" (frames A to B) or, where `count_form` allows it, "N" (frames 1 to
// N). Throws CliError naming --`option`.
FrameRange parse_frame_range(const std::string& option, const std::string& text, bool count_form);

// "A-B" as messages give it.
std::string range_text(const FrameRange& range);

// The value at `frame` of a linear ramp from start (the range's first frame)
// to end (its last frame); both ends are met exactly, frames outside the
// range hold the nearer end.
double interpolate(double start, double end, int frame, const FrameRange& range);

// A value set at a frame.
struct Key {
    int frame = 0;
    double value = 0;
};

// The value at `frame` of keys in increasing frame order: the keys' own
// values at their frames, linear between two keys, held before the first
// and after the last.
double value_at_keys(const std::vector<Key>& keys, int frame);
