// Frame numbering and interpolation for --frames.
#pragma once

#include <string>

// True when the path holds a frame-number slot: a run of '#' or a printf
// integer conversion (%d, %4d, %04d).
bool has_frame_slot(const std::string& pattern);

// The pattern with its first slot replaced by the frame number: a run of n
// '#' becomes the number zero-padded to n digits; %0Nd works as in printf,
// where "%%" is a percent sign.
std::string frame_path(const std::string& pattern, int frame);

// The value at frame `frame` (1 to `frames`) of a linear ramp from start
// (first frame) to end (last frame); both ends are met exactly.
double interpolate(double start, double end, int frame, int frames);
