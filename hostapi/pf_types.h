// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// Basic value types, pixels, worlds and error codes of the compositing host's
// effect interface, written from what the effect needs of them.
#pragma once

#include <cstdint>

using A_long = int32_t;
using A_u_long = uint32_t;
using A_short = int16_t;
using A_u_short = uint16_t;
using A_char = char;
using A_u_char = uint8_t;
using A_Boolean = uint8_t;
using A_Err = int32_t;

using PF_Err = int32_t;
using PF_Boolean = uint8_t;
using PF_Fixed = int32_t;         // 16.16 fixed point
using PF_ParamIndex = int32_t;
using PF_ParamValue = int32_t;
using PF_FpShort = float;
using PF_FpLong = double;
using PF_ProgPtr = void*;         // opaque effect reference handed out by the host
using PF_Handle = void**;         // host memory handle

enum : PF_Err {
    PF_Err_NONE = 0,
    PF_Err_OUT_OF_MEMORY = 4,
    PF_Err_INTERNAL_STRUCT_DAMAGED = 512,
    PF_Err_INVALID_INDEX = 513,
    PF_Err_UNRECOGNIZED_PARAM_TYPE = 514,
    PF_Err_INVALID_CALLBACK = 515,
    PF_Err_BAD_CALLBACK_PARAM = 516,
};

struct PF_RationalScale {
    A_long num;
    A_u_long den;
};

struct PF_Rect {
    A_long left;
    A_long top;
    A_long right;
    A_long bottom;
};
using PF_LRect = PF_Rect;

// Host pixels store their channels alpha first.
struct PF_Pixel8 {
    A_u_char alpha, red, green, blue;
};
struct PF_Pixel16 {
    A_u_short alpha, red, green, blue;
};
struct PF_PixelFloat {
    PF_FpShort alpha, red, green, blue;
};
using PF_Pixel = PF_Pixel8;

enum : A_long {
    PF_WorldFlag_DEEP = 1 << 0,
    PF_WorldFlag_WRITEABLE = 1 << 1,
};

// A host image: `data` is the first pixel of row 0, rows are `rowbytes`
// apart, the world sits at (`origin_x`, `origin_y`) in its layer.
struct PF_LayerDef {
    A_long world_flags;
    void* data;
    A_long rowbytes;
    A_long width;
    A_long height;
    PF_Rect extent_hint;
    A_long origin_x;
    A_long origin_y;
    void* platform_ref;
    A_long reserved_long;
    void* reserved_ptr;
    A_long dephault;  // for a layer parameter: the layer chosen by default
};
using PF_EffectWorld = PF_LayerDef;

inline constexpr PF_Fixed PF_FIXED_ONE = 0x10000;
