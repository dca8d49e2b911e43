# SPDX-License-Identifier: Apache-2.0
# Copyright 2026 The Qel RadialBlur authors
# The third-party code in what we ship, in one place. Every dependency the
# build names (a pkg-config module, a find_package() package, a header found
# with find_path(), a FetchContent_Declare() name, -fopenmp, -static) is
# either a component here, whose section "## NAME" in THIRD-PARTY-NOTICES.md
# carries its notice, or a build tool in QEL_BUILD_ONLY_DEPENDENCIES, of
# which nothing reaches an installed file. cmake/check_notices.cmake (the
# test third_party_notices) reads the build files for those names, so a new
# dependency fails the tests until it is listed here and given its notice.
#
# Included by CMakeLists.txt (before the folders, whose packages and bundles
# use qel_install_notices or QEL_NOTICE_FILES below) and, in script mode,
# by the checks.
#
# qel_third_party(NAME
#     BUILD_NAMES  the build's names for it (see above)
#     LICENSE      SPDX expression, as the notice's "Licence:" line gives it
#     COPYRIGHT    its copyright line(s), for the Debian copyright file
#     SHIPPED_IN   what carries its code: deb (compiled into a file of the
#                  .deb), zip (into QelRadialBlur.aex), bundle (into the
#                  OpenFX bundle); none where it is only linked dynamically
#                  or only declarations of it are used
#     DEB_FILES    with SHIPPED_IN deb: the packaged files it is compiled
#                  into, as Debian copyright Files: patterns
#     DEB_LICENSE  with SHIPPED_IN deb: its licence's short name in the
#                  Debian copyright file)
#
# A component of the OpenFX bundle that goes into the .deb as well: add deb
# to its SHIPPED_IN, with its DEB_FILES.
include_guard(GLOBAL)

# The files that carry our licence and the notices: every package and
# bundle has them. qel_install_notices(DESTINATION [WITH_LICENSE]) installs
# THIRD-PARTY-NOTICES.md (and LICENSE) into a folder of the installed tree:
# the top of the Windows zip, the .deb's documentation folder (where the
# copyright file names the licence); a bundle that is installed as a whole
# folder copies QEL_NOTICE_FILES into its Contents/Resources when it is
# built.
get_filename_component(QEL_NOTICE_FILES_DIR ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(QEL_NOTICE_FILES ${QEL_NOTICE_FILES_DIR}/LICENSE ${QEL_NOTICE_FILES_DIR}/THIRD-PARTY-NOTICES.md)
function(qel_install_notices destination)
    cmake_parse_arguments(PARSE_ARGV 1 arg "WITH_LICENSE" "" "")
    install(FILES ${QEL_NOTICE_FILES_DIR}/THIRD-PARTY-NOTICES.md DESTINATION ${destination})
    if(arg_WITH_LICENSE)
        install(FILES ${QEL_NOTICE_FILES_DIR}/LICENSE DESTINATION ${destination})
    endif()
endfunction()

set(QEL_THIRD_PARTY "")
function(qel_third_party name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "LICENSE;DEB_LICENSE" "BUILD_NAMES;COPYRIGHT;SHIPPED_IN;DEB_FILES")
    if(NOT arg_LICENSE OR NOT arg_SHIPPED_IN OR NOT arg_COPYRIGHT)
        message(FATAL_ERROR "qel_third_party(${name}): LICENSE, COPYRIGHT and SHIPPED_IN are needed")
    endif()
    if("deb" IN_LIST arg_SHIPPED_IN AND (NOT arg_DEB_FILES OR NOT arg_DEB_LICENSE))
        message(FATAL_ERROR "qel_third_party(${name}): SHIPPED_IN deb needs DEB_FILES and DEB_LICENSE")
    endif()
    string(MAKE_C_IDENTIFIER "${name}" id)
    foreach(field BUILD_NAMES LICENSE COPYRIGHT SHIPPED_IN DEB_FILES DEB_LICENSE)
        set(QEL_THIRD_PARTY_${id}_${field} "${arg_${field}}" PARENT_SCOPE)
    endforeach()
    set(QEL_THIRD_PARTY_${id}_NAME "${name}" PARENT_SCOPE)
    set(QEL_THIRD_PARTY ${QEL_THIRD_PARTY} ${id} PARENT_SCOPE)
endfunction()

# The text of the first ``` block of the section "## NAME" in the notices
# NOTICES; empty when there is none.
function(qel_notice_block notices name out)
    set(${out} "" PARENT_SCOPE)
    string(FIND "${notices}" "\n## ${name}\n" at)
    if(at EQUAL -1)
        return()
    endif()
    math(EXPR at "${at} + 1")
    string(SUBSTRING "${notices}" ${at} -1 section)
    string(FIND "${section}" "\n## " next)
    if(NOT next EQUAL -1)
        string(SUBSTRING "${section}" 0 ${next} section)
    endif()
    string(FIND "${section}" "\n```" open)
    if(open EQUAL -1)
        return()
    endif()
    string(SUBSTRING "${section}" ${open} -1 section)
    string(REGEX REPLACE "^\n```[a-z]*\n" "" section "${section}")
    string(FIND "${section}" "\n```" close)
    if(close EQUAL -1)
        return()
    endif()
    string(SUBSTRING "${section}" 0 ${close} block)
    set(${out} "${block}" PARENT_SCOPE)
endfunction()

qel_third_party("OpenFX"
    BUILD_NAMES openfx
    LICENSE BSD-3-Clause
    COPYRIGHT "OpenFX and contributors to the OpenFX project"
    SHIPPED_IN bundle deb
    DEB_FILES "usr/OFX/Plugins/QelRadialBlur.ofx.bundle/*"
    DEB_LICENSE BSD-3-Clause)

qel_third_party("pybind11"
    BUILD_NAMES pybind11
    LICENSE BSD-3-Clause
    COPYRIGHT "2016 Wenzel Jakob <wenzel.jakob@epfl.ch>"
    SHIPPED_IN deb
    DEB_FILES "usr/lib/python3/dist-packages/qel_radialblur/_qel_radialblur*.so"
    DEB_LICENSE BSD-3-Clause)

qel_third_party("libdeflate"
    BUILD_NAMES libdeflate
    LICENSE MIT
    COPYRIGHT "2016 Eric Biggers"
    SHIPPED_IN none)

qel_third_party("GCC runtime libraries"
    BUILD_NAMES -static openmp
    LICENSE "GPL-3.0-or-later WITH GCC-exception-3.1"
    COPYRIGHT "Free Software Foundation, Inc."
    SHIPPED_IN zip)

qel_third_party("MinGW-w64 runtime"
    BUILD_NAMES -static
    LICENSE "ZPL-2.1 AND MIT AND BSD-3-Clause"
    COPYRIGHT "2009-2016 the mingw-w64 project" "2010 Lockless Inc."
    SHIPPED_IN zip)

qel_third_party("GEGL"
    BUILD_NAMES gegl-0.4
    LICENSE LGPL-3.0-or-later
    COPYRIGHT "The GEGL, babl and GLib authors"
    SHIPPED_IN deb
    DEB_FILES "usr/lib/*/gegl-0.4/qel-radial-blur.so"
    DEB_LICENSE LGPL-3+)

qel_third_party("OpenImageIO"
    BUILD_NAMES OpenImageIO
    LICENSE BSD-3-Clause
    COPYRIGHT "Contributors to the OpenImageIO project"
    SHIPPED_IN none)

qel_third_party("libpng"
    BUILD_NAMES libpng
    LICENSE Libpng-2.0
    COPYRIGHT "1995-2022 The PNG Reference Library Authors"
    SHIPPED_IN none)

qel_third_party("zlib"
    BUILD_NAMES zlib
    LICENSE Zlib
    COPYRIGHT "1995-2022 Jean-loup Gailly and Mark Adler"
    SHIPPED_IN none)

qel_third_party("frei0r"
    BUILD_NAMES frei0r.h
    LICENSE GPL-2.0-or-later
    COPYRIGHT "the frei0r team"
    SHIPPED_IN none)

qel_third_party("Python"
    BUILD_NAMES Python
    LICENSE PSF-2.0
    COPYRIGHT "2001-2023 Python Software Foundation"
    SHIPPED_IN none)

# Build tools and test frameworks: nothing of them is in an installed file.
#   name       why no notice
set(QEL_BUILD_ONLY_DEPENDENCIES
    "GTest:the test programs only"
    "benchmark:the benchmarks only"
    "PkgConfig:finds the libraries above"
    "Python3:the interpreter that runs the build's generators"
    "EXPAT:the OpenFX test host only")
