// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "ofx/ofx_gl_lines.h"

#if defined(_WIN32)
#include <windows.h>
// The pointer types below must carry the convention the library was built with: on 32-bit Windows
// a mismatch would unbalance the stack.
#define QEL_GL_CALL __stdcall
#else
#include <dlfcn.h>
#define QEL_GL_CALL
#endif

namespace {

constexpr unsigned int kGlLines = 0x0001;  // GL_LINES

using Begin = void(QEL_GL_CALL*)(unsigned int);
using End = void(QEL_GL_CALL*)();
using Vertex2d = void(QEL_GL_CALL*)(double, double);
using Color4f = void(QEL_GL_CALL*)(float, float, float, float);
using LineWidth = void(QEL_GL_CALL*)(float);

// A function of the OpenGL library already in the process, or null.
void* gl_function(const char* name) {
#if defined(_WIN32)
    // This finds a module that is already loaded and takes no reference to it, so there is nothing
    // to free.
    HMODULE gl = GetModuleHandleA("opengl32.dll");
    return gl != nullptr ? reinterpret_cast<void*>(GetProcAddress(gl, name)) : nullptr;
#else
    return dlsym(RTLD_DEFAULT, name);
#endif
}

template <typename F>
F function_of(const char* name) {
    return reinterpret_cast<F>(gl_function(name));
}

}  // namespace

bool draw_gl_lines(const double* xy, int count, const float rgba[4], float width) {
    const auto begin = function_of<Begin>("glBegin");
    const auto end = function_of<End>("glEnd");
    const auto vertex = function_of<Vertex2d>("glVertex2d");
    const auto colour = function_of<Color4f>("glColor4f");
    const auto line_width = function_of<LineWidth>("glLineWidth");
    // All five are looked up before the first is called, so a false return has changed no OpenGL
    // state.
    if (begin == nullptr || end == nullptr || vertex == nullptr || colour == nullptr || line_width == nullptr) {
        return false;
    }
    colour(rgba[0], rgba[1], rgba[2], rgba[3]);
    // OpenGL rejects a width change between glBegin and glEnd, so it is set first.
    line_width(width);
    begin(kGlLines);
    // Takes two points a step and drops an odd last one: a count of 5 draws 0-1 and 2-3.
    for (int i = 0; i + 1 < count; i += 2) {
        vertex(xy[2 * i], xy[2 * i + 1]);
        vertex(xy[2 * i + 2], xy[2 * i + 3]);
    }
    end();
    return true;
}
