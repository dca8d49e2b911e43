# SPDX-License-Identifier: Apache-2.0
# Copyright 2026 The Qel RadialBlur authors
# Checks that every source file names its licence and its authors in its
# first comment: the SPDX line and the copyright line in the first five
# lines. Source files are the C++ and Python sources, the scripts and the
# CMake files, and every other file that starts with "#!". The files are
# those git tracks or would track (else every file outside the build and
# .git folders).
# Run as a test: cmake -DSOURCE_DIR=... -P check_spdx.cmake
cmake_minimum_required(VERSION 3.25)
set(spdx "SPDX-License-Identifier: Apache-2.0")
set(copyright_pattern "Copyright 20[0-9][0-9](-20[0-9][0-9])? The Qel RadialBlur authors")

set(files "")
if(EXISTS ${SOURCE_DIR}/.git)
    execute_process(COMMAND git -C ${SOURCE_DIR} ls-files --cached --others --exclude-standard
                    OUTPUT_VARIABLE listed RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT failed)
        string(REPLACE "\n" ";" files "${listed}")
    endif()
endif()
if(NOT files)
    file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*)
    list(FILTER files EXCLUDE REGEX "^(build|\\.git)/")
endif()

set(checked 0)
set(failures "")
foreach(file ${files})
    set(path ${SOURCE_DIR}/${file})
    if(NOT EXISTS ${path} OR IS_DIRECTORY ${path})
        continue()
    endif()
    get_filename_component(name ${file} NAME)
    set(source FALSE)
    if(name MATCHES "\\.(cpp|cc|c|h|hpp|py|pyi|sh|cmake)$" OR name STREQUAL "CMakeLists.txt")
        set(source TRUE)
    else()
        file(READ ${path} start LIMIT 2 HEX)
        if(start STREQUAL "2321")  # "#!"
            set(source TRUE)
        endif()
    endif()
    if(NOT source)
        continue()
    endif()
    math(EXPR checked "${checked} + 1")
    file(STRINGS ${path} head LIMIT_COUNT 5)
    string(FIND "${head}" "${spdx}" at)
    if(at EQUAL -1)
        list(APPEND failures "${file}: no '${spdx}' in its first five lines")
    elseif(NOT head MATCHES "${copyright_pattern}")
        list(APPEND failures "${file}: no 'Copyright YEAR The Qel RadialBlur authors' in its first five lines")
    endif()
endforeach()

if(failures)
    list(JOIN failures "\n  " text)
    message(FATAL_ERROR "source files without their licence lines:\n  ${text}")
endif()
if(checked LESS 100)
    message(FATAL_ERROR "only ${checked} source files found under ${SOURCE_DIR}")
endif()
message(STATUS "${checked} source files carry '${spdx}' and the copyright line")
