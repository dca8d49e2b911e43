// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// Channel values as adapters hold them and as the effect's host holds them.
// Adapters hold 8-bit samples 0..255, 16-bit samples 0..65535 and float
// samples 0..1 (any value); the host holds 8-bit channels 0..255, 16-bit
// channels 0..32768 and float channels 0..1. A sample becomes a host channel
// full scale to full scale, rounded to the nearest, clamped to the host's
// range (float samples are clamped to 0..1 before they become integers);
// integer samples may carry fractions (after averaging or unpremultiplying).
//   8-bit samples  -> 8-bit host: as is;   16-bit samples -> 16-bit host: round(v × 32768 / 65535)
//   16-bit host    -> 16-bit samples: round(h × 65535 / 32768)
//   float host: integer samples ÷ 255 or ÷ 65535, float samples as they are.
#pragma once

#include <cstddef>

enum class SampleKind { UINT8, UINT16, FLOAT };

// Full scale of a kind: 255, 65535, or 1 for float.
double full_scale(SampleKind kind);

// Bytes of one sample: 1, 2 or 4.
size_t sample_bytes(SampleKind kind);

// Render depth that matches the samples: 8, 16 or 32.
int depth_for(SampleKind kind);

// The samples of a render depth (8, 16 or 32).
SampleKind kind_for(int depth);

// One sample into a host channel of `depth` (8 or 16).
int host_integer_from_sample(float v, SampleKind kind, int depth);
// One sample into a float host channel.
float host_float_from_sample(float v, SampleKind kind);
// One host channel of `depth` (8, 16 or 32, with value `h`) as a sample of `kind`.
float sample_from_host(double h, int depth, SampleKind kind);
