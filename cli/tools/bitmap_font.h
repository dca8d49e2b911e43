// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// A small built-in 5 × 7 pixel font for the labels of the contact sheet, so
// that labels do not depend on fonts installed on the machine. Upper-case
// letters, digits and common punctuation; lower-case letters are drawn as
// upper-case ones, anything else as '?'.
#pragma once

#include <string>
#include <vector>

inline constexpr int kGlyphWidth = 5;
inline constexpr int kGlyphHeight = 7;
inline constexpr int kGlyphAdvance = 6;  // one blank column between letters

// True when pixel (x, y) of the character's glyph is set.
bool glyph_pixel(char c, int x, int y);

// Width in pixels of a text drawn at `scale` (each font pixel a scale × scale block).
int text_width(const std::string& text, int scale);

// Draws the text with its top-left corner at (x, y) into an RGB float image
// of `width` × `height` (row-major, three floats a pixel), clipped to it.
void draw_text(std::vector<float>& rgb, int width, int height, int x, int y,
               const std::string& text, int scale, const float colour[3]);
