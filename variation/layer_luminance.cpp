// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "variation/length_map.h"

float layer_luminance(float r, float g, float b) {
    return static_cast<float>(0.299 * static_cast<double>(r) + 0.587 * static_cast<double>(g) +
                              0.114 * static_cast<double>(b));
}
