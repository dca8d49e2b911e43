// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// Lines drawn with the host's OpenGL context, for hosts that offer no Draw
// Suite: the OpenGL functions are looked up in the OpenGL library the host
// has already loaded, so that the plug-in links no OpenGL library of its own
// (and loads none).
#pragma once

// Draws `count` / 2 separate lines between the points (x, y pairs) in the
// colour, `width` pixels wide. False when the process has no OpenGL.
bool draw_gl_lines(const double* xy, int count, const float rgba[4], float width);
