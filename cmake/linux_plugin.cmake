# SPDX-License-Identifier: Apache-2.0
# Copyright 2026 The Qel RadialBlur authors
# The plug-in as a Linux shared library with the same one export. It is never
# unloaded for real: the OpenMP worker threads outlive a dlclose and would
# run code that is gone.
add_library(QelRadialBlur SHARED $<TARGET_OBJECTS:qel_effect_objects>)
target_include_directories(QelRadialBlur PUBLIC ${PROJECT_SOURCE_DIR})
qel_use_openmp(QelRadialBlur)
target_link_options(QelRadialBlur PRIVATE -Wl,-z,nodelete)
