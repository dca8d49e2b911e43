// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "cli/pixel_image.h"

double full_scale(SampleKind kind) {
    switch (kind) {
        case SampleKind::UINT8: return 255.0;
        case SampleKind::UINT16: return 65535.0;
        case SampleKind::FLOAT: return 1.0;
    }
    return 1.0;
}

int depth_for(SampleKind kind) {
    switch (kind) {
        case SampleKind::UINT8: return 8;
        case SampleKind::UINT16: return 16;
        case SampleKind::FLOAT: return 32;
    }
    return 32;
}
