// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// A DLL linked the default way, against the MinGW runtime DLLs (C++ library,
// OpenMP): the module check must reject it.
#include <omp.h>

#include <string>

extern "C" __declspec(dllexport) int runtime_dll_probe(const char* text) {
    std::string copy(text);
    int threads = 0;
#pragma omp parallel
    {
#pragma omp single
        threads = omp_get_num_threads();
    }
    return static_cast<int>(copy.size()) + threads;
}
