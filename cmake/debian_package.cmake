# SPDX-License-Identifier: Apache-2.0
# Copyright 2026 The Qel RadialBlur authors
# The files Debian's policy asks of the package, in share/doc/qel-radialblur
# and share/man (included by cmake/install.cmake on Linux):
#   copyright      machine-readable (copyright format 1.0): our licence for
#                  every file, and the third-party components compiled into
#                  a packaged file (SHIPPED_IN deb in cmake/third_party.cmake)
#                  for that file, their licence texts from
#                  THIRD-PARTY-NOTICES.md
#   changelog.gz   CHANGELOG.md in deb-changelog(5) format
#                  (cmake/debian_changelog.cmake)
#   qel-render.1.gz, qel-farm.1.gz   the manual pages as the build writes them
# all compressed with gzip -9n (no name, no time stamp: the same bytes each
# build).
find_program(QEL_GZIP gzip REQUIRED)

set(QEL_DEBIAN_DIR ${CMAKE_BINARY_DIR}/debian)
set(QEL_DEBIAN_PACKAGE qel-radialblur)

# A licence text as a Debian copyright field body: each line indented by one
# space, an empty line as " .".
function(qel_debian_text text out)
    string(REGEX REPLACE "\n+$" "" text "${text}")
    string(REPLACE "\n\n" "\n.\n" text "${text}")
    string(REPLACE "\n\n" "\n.\n" text "${text}")
    string(REPLACE "\n" "\n " text "${text}")
    set(${out} " ${text}\n" PARENT_SCOPE)
endfunction()

function(qel_write_debian_copyright output)
    file(READ ${PROJECT_SOURCE_DIR}/THIRD-PARTY-NOTICES.md notices)
    set(files "")
    set(licenses "")
    set(license_texts "")
    foreach(id IN LISTS QEL_THIRD_PARTY)
        if(NOT "deb" IN_LIST QEL_THIRD_PARTY_${id}_SHIPPED_IN)
            continue()
        endif()
        set(name "${QEL_THIRD_PARTY_${id}_NAME}")
        set(short "${QEL_THIRD_PARTY_${id}_DEB_LICENSE}")
        list(JOIN QEL_THIRD_PARTY_${id}_DEB_FILES "\n " patterns)
        set(holders "2026 The Qel RadialBlur authors")
        foreach(holder IN LISTS QEL_THIRD_PARTY_${id}_COPYRIGHT)
            string(APPEND holders "\n ${holder}")
        endforeach()
        string(APPEND files "\nFiles: ${patterns}\nCopyright: ${holders}\nLicense: Apache-2.0 and ${short}\n"
                            "Comment: Compiled with code of ${name} (THIRD-PARTY-NOTICES.md).\n")
        if(NOT short IN_LIST licenses)
            list(APPEND licenses "${short}")
            # The first block of the component's section, without the
            # copyright lines it starts with.
            qel_notice_block("${notices}" "${name}" text)
            if(NOT text)
                message(FATAL_ERROR "THIRD-PARTY-NOTICES.md: no licence text in the section of ${name}")
            endif()
            string(REGEX REPLACE "^(Copyright [^\n]*\n)+\n" "" text "${text}")
            qel_debian_text("${text}" body)
            string(APPEND license_texts "\nLicense: ${short}\n${body}")
        endif()
    endforeach()
    qel_debian_text(
"Licensed under the Apache License, Version 2.0 (the \"License\"); you may not
use these files except in compliance with the License. Unless required by
applicable law or agreed to in writing, software distributed under the
License is distributed on an \"AS IS\" BASIS, WITHOUT WARRANTIES OR CONDITIONS
OF ANY KIND, either express or implied. See the License for the specific
language governing permissions and limitations under the License.

On Debian systems, the complete text of the Apache License, Version 2.0 can
be found in \"/usr/share/common-licenses/Apache-2.0\"." apache)
    file(CONFIGURE OUTPUT ${output} CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Qel RadialBlur
Upstream-Contact: ${QEL_PACKAGE_MAINTAINER}
Comment: The notices of every third-party component, with those of the
 libraries the package depends on, are in
 /usr/share/doc/${QEL_DEBIAN_PACKAGE}/THIRD-PARTY-NOTICES.md.

Files: *
Copyright: 2026 The Qel RadialBlur authors
License: Apache-2.0
${files}
License: Apache-2.0
${apache}${license_texts}" @ONLY)
endfunction()

qel_write_debian_copyright(${QEL_DEBIAN_DIR}/copyright)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/THIRD-PARTY-NOTICES.md)

# gzip -9n INPUT > OUTPUT, at build time.
function(qel_gzip input output)
    add_custom_command(OUTPUT ${output}
        COMMAND ${QEL_GZIP} -9nc ${input} > ${output}
        DEPENDS ${input}
        VERBATIM)
endfunction()

add_custom_command(OUTPUT ${QEL_DEBIAN_DIR}/changelog
    COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/CHANGELOG.md -DOUTPUT=${QEL_DEBIAN_DIR}/changelog
            -DPACKAGE=${QEL_DEBIAN_PACKAGE} -DVERSION=${PROJECT_VERSION} -DMAINTAINER=${QEL_PACKAGE_MAINTAINER}
            -P ${PROJECT_SOURCE_DIR}/cmake/debian_changelog.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/cmake/debian_changelog.cmake
    VERBATIM)
qel_gzip(${QEL_DEBIAN_DIR}/changelog ${QEL_DEBIAN_DIR}/changelog.gz)
set(QEL_DEBIAN_DOCS ${QEL_DEBIAN_DIR}/changelog.gz)

# The manual pages, written at build time by qel_docs (cli/CMakeLists.txt)
# and qel_farm_docs (farm/CMakeLists.txt).
set(QEL_MAN_PAGES "")
if(TARGET qel_docs AND TARGET qel_farm_docs)
    foreach(page ${CMAKE_BINARY_DIR}/cli/qel-render.1 ${CMAKE_BINARY_DIR}/farm/qel-farm.1)
        get_filename_component(name ${page} NAME)
        qel_gzip(${page} ${QEL_DEBIAN_DIR}/${name}.gz)
        list(APPEND QEL_MAN_PAGES ${QEL_DEBIAN_DIR}/${name}.gz)
    endforeach()
endif()
add_custom_target(qel_debian_docs ALL DEPENDS ${QEL_DEBIAN_DOCS} ${QEL_MAN_PAGES})
if(QEL_MAN_PAGES)
    add_dependencies(qel_debian_docs qel_docs qel_farm_docs)
endif()

install(FILES ${QEL_DEBIAN_DIR}/copyright ${QEL_DEBIAN_DIR}/changelog.gz DESTINATION share/doc/${QEL_DEBIAN_PACKAGE})
if(QEL_MAN_PAGES)
    install(FILES ${QEL_MAN_PAGES} DESTINATION share/man/man1)
endif()
