// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// Single-precision cosine, sine, two-argument arc tangent and exponential
// that give the same bits on every platform. The C libraries of the
// platforms the effect ships on round these functions differently in the
// last place, which would make a frame depend on the machine that rendered
// it. These evaluate in double precision with plain IEEE arithmetic (no
// library call whose rounding may vary) and round once to float, so the
// result is the correctly rounded value in all but the rarest cases and is
// identical everywhere.
#pragma once

namespace portable {

float cos(float x);
float sin(float x);
float atan2(float y, float x);
float exp(float x);

}  // namespace portable
