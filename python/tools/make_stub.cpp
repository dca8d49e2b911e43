// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// Writes the type stub of qel_radialblur (__init__.pyi) on standard output,
// from the parameters the effect declares: keywords, types, defaults and
// the docstring of radial_blur as the module has them.
#include <cstdio>
#include <exception>

#include "python/array_render.h"
#include "python/module_text.h"

int main() {
    try {
        std::fputs(module_stub(declared_params()).c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qel-py-stub: %s\n", e.what());
        return 1;
    }
}
