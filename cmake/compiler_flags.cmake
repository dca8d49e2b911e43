# SPDX-License-Identifier: Apache-2.0
# Copyright 2026 The Qel RadialBlur authors
# Exact single-precision arithmetic is part of the effect's results: no fast
# math, and no contraction of a multiply and an add into one rounding. The
# optimisation level is the build type's; the presets choose -O2 for Release
# (GCC 12's -O3 made the rotation's held smear a fifth slower, with the same
# bits).
if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
    set(CMAKE_BUILD_TYPE Release CACHE STRING "Build type" FORCE)
endif()

add_compile_options(-ffp-contract=off -fno-fast-math -Wall -Wextra -Wpedantic -Wshadow
                    -Wno-unknown-pragmas)

if(QEL_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

# Coverage feedback for libFuzzer in every object; only the fuzz targets link
# the fuzzer's own main (fuzz/CMakeLists.txt).
if(QEL_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# OpenMP is given as the compiler flag on compile and link so that the same
# setting serves the native and the cross-compiled (static) builds.
function(qel_use_openmp target)
    target_compile_options(${target} PUBLIC -fopenmp)
    target_link_options(${target} PUBLIC -fopenmp)
endfunction()

# 64-bit Windows keeps the stack 16-byte aligned only: have the assembler
# write unaligned moves for the 32-byte and 64-byte vectors of the AVX2 and
# AVX-512 kernels (which do spill to the stack), so that a spilled vector can
# never fault.
if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
    add_compile_options(-Wa,-muse-unaligned-vector-move)
endif()
