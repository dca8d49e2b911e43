// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// An image as read from or written to a file: straight (unassociated) RGBA,
// row-major, each channel in the file's own units: 0..255 for 8-bit files,
// 0..65535 for 16-bit files, as stored for float files. Integer units may
// carry fractions between reading and writing (after averaging or alpha
// association); writing rounds them.
#pragma once

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "embed/samples.h"

// Storage a reader fills: growing it leaves the new samples unwritten, so
// that memory is touched only as the file's pixels arrive.
template <typename T>
struct UnclearedAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UnclearedAllocator<U>;
    };
    UnclearedAllocator() = default;
    template <typename U>
    UnclearedAllocator(const UnclearedAllocator<U>&) {}
    template <typename U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
using Samples = std::vector<float, UnclearedAllocator<float>>;

// Where the pixels sit in the file's frame: the data window (the pixels
// held) inside the display window. Most files hold their whole frame.
struct ImageWindows {
    int x = 0;  // the data window's first pixel in the frame
    int y = 0;
    int display_x = 0;
    int display_y = 0;
    int display_width = 0;  // 0: the data window is the frame
    int display_height = 0;
    bool whole_frame() const { return x == 0 && y == 0 && display_x == 0 && display_y == 0 && display_width == 0; }
};

struct PixelImage {
    int width = 0;
    int height = 0;
    SampleKind kind = SampleKind::UINT8;
    Samples rgba;  // width × height × 4: red, green, blue, alpha
    ImageWindows windows;
    std::vector<std::string> notes;  // what the reader left out or changed, for warnings
};
