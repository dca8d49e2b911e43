# SPDX-License-Identifier: Apache-2.0
# Copyright 2026 The Qel RadialBlur authors
# Checks the layering of the product folders: each folder includes only
# itself and the folders below it, so that no folder includes another that
# includes it back. Run as a test: cmake -DSOURCE_DIR=... -P check_layers.cmake
cmake_policy(SET CMP0057 NEW)  # if(IN_LIST)
#
#   folder     may include
set(QEL_LAYERS
    "hostapi"
    "variation:hostapi"
    "blur:hostapi"
    "render:blur variation hostapi"
    "host:render hostapi"
    "hostcore:hostapi"
    "testhost:hostcore hostapi"
    "embed:hostcore host hostapi"
    "frei0r:embed hostcore host hostapi"
    "gegl:embed hostcore host hostapi"
    "python:embed hostcore host hostapi"
    "ofx:embed hostcore host hostapi")

set(failures "")
foreach(layer ${QEL_LAYERS})
    string(REPLACE ":" ";" parts "${layer}")
    list(GET parts 0 folder)
    set(allowed ${folder})
    list(LENGTH parts count)
    if(count GREATER 1)
        list(GET parts 1 below)
        string(REPLACE " " ";" below "${below}")
        list(APPEND allowed ${below})
    endif()
    file(GLOB sources ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
    foreach(source ${sources})
        file(STRINGS ${source} includes REGEX "^#include \"[a-z_]+/")
        foreach(line ${includes})
            string(REGEX REPLACE "^#include \"([a-z_]+)/.*" "\\1" included "${line}")
            if(NOT included IN_LIST allowed)
                file(RELATIVE_PATH name ${SOURCE_DIR} ${source})
                string(APPEND failures "  ${name} includes ${included}/, which ${folder}/ may not\n")
            endif()
        endforeach()
    endforeach()
endforeach()

if(failures)
    message(FATAL_ERROR "the product folders include each other out of order:\n${failures}")
endif()
message(STATUS "every product folder includes only the folders below it")
