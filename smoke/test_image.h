// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// The layer the smoke run blurs: a few opaque and translucent shapes of
// different sizes on a transparent background, the same on every system.
#pragma once

#include "testhost/test_host.h"

// Fills `world` (8, 16 or 32 bits) with the test image. Channel values are
// premultiplied-consistent (colour never above alpha).
void draw_test_image(hostcore::World& world);
