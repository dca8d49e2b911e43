// An image as read from or written to a file: straight (unassociated) RGBA,
// row-major, each channel in the file's own units: 0..255 for 8-bit files,
// 0..65535 for 16-bit files, as stored for float files. Integer units may
// carry fractions between reading and writing (after averaging or alpha
// association); writing rounds them.
#pragma once

#include <vector>

enum class SampleKind { UINT8, UINT16, FLOAT };

struct PixelImage {
    int width = 0;
    int height = 0;
    SampleKind kind = SampleKind::UINT8;
    std::vector<float> rgba;  // width × height × 4: red, green, blue, alpha
};

// Full scale of a kind: 255, 65535, or 1 for float.
double full_scale(SampleKind kind);

// Render depth that matches the file's samples: 8, 16 or 32.
int depth_for(SampleKind kind);
