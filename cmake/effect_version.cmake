# SPDX-License-Identifier: Apache-2.0
# Copyright 2026 The Qel RadialBlur authors
# The version of everything built here is the effect's own: kEffectVersion in
# host/effect_info.h, packed as
#   major << 19 | minor << 15 | bugfix << 11 | stage << 9 | build.
# Read before project() so that project(VERSION) takes it; sets
# QEL_EFFECT_VERSION to "major.minor.bugfix".
set(QEL_EFFECT_INFO ${CMAKE_CURRENT_SOURCE_DIR}/host/effect_info.h)
file(STRINGS ${QEL_EFFECT_INFO} QEL_EFFECT_VERSION_LINE REGEX "kEffectVersion = ")
if(NOT QEL_EFFECT_VERSION_LINE MATCHES "kEffectVersion = (0[xX][0-9A-Fa-f]+|[1-9][0-9]*)[^0-9A-Za-z_]")
    message(FATAL_ERROR "no kEffectVersion = <number>; line in ${QEL_EFFECT_INFO}")
endif()
set(QEL_EFFECT_VERSION_PACKED ${CMAKE_MATCH_1})
math(EXPR QEL_EFFECT_VERSION_MAJOR "${QEL_EFFECT_VERSION_PACKED} >> 19")
math(EXPR QEL_EFFECT_VERSION_MINOR "(${QEL_EFFECT_VERSION_PACKED} >> 15) & 0xF")
math(EXPR QEL_EFFECT_VERSION_BUGFIX "(${QEL_EFFECT_VERSION_PACKED} >> 11) & 0xF")
set(QEL_EFFECT_VERSION
    ${QEL_EFFECT_VERSION_MAJOR}.${QEL_EFFECT_VERSION_MINOR}.${QEL_EFFECT_VERSION_BUGFIX})
# A new number there configures again.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QEL_EFFECT_INFO})
