# SPDX-License-Identifier: Apache-2.0
# Copyright 2026 The Qel RadialBlur authors
# Run by cpack (CPACK_PRE_BUILD_SCRIPTS, cmake/debian_package.cmake) on the
# staged tree of the .deb: adds to its Depends the packages of the shared
# libraries its ELF files link, from dpkg-shlibdeps, as
# CPACK_DEBIAN_PACKAGE_SHLIBDEPS does, but without the ldconfig calls that
# setting writes into postinst and postrm for any library under /usr/lib:
# ours are private (lib/qel-radialblur, reached by RUNPATH) or plug-ins,
# and none is in the linker's cache.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
    return()
endif()
find_program(QEL_DPKG_SHLIBDEPS dpkg-shlibdeps REQUIRED)

foreach(root IN LISTS CPACK_TEMPORARY_DIRECTORY)
    file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${root} ${root}/*)
    set(elf_files "")
    foreach(file IN LISTS files)
        if(NOT IS_SYMLINK ${root}/${file})
            file(READ ${root}/${file} magic LIMIT 4 HEX)
            if(magic STREQUAL "7f454c46")
                list(APPEND elf_files ${file})
            endif()
        endif()
    endforeach()
    if(NOT elf_files)
        message(FATAL_ERROR "deb_shlibdeps: no ELF file under ${root}")
    endif()
    # dpkg-shlibdeps wants a debian/control and finds the package's root
    # (for $ORIGIN) by its DEBIAN folder; neither is packed.
    set(work ${root}/../shlibdeps)
    file(REMOVE_RECURSE ${work})
    file(MAKE_DIRECTORY ${work}/debian ${root}/DEBIAN)
    file(WRITE ${work}/debian/control "")
    list(TRANSFORM elf_files PREPEND ${root}/)
    execute_process(COMMAND ${QEL_DPKG_SHLIBDEPS} -l${root}/${CPACK_PACKAGING_INSTALL_PREFIX}/lib/qel-radialblur
                            -O ${elf_files}
                    WORKING_DIRECTORY ${work}
                    OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE failed
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    file(REMOVE_RECURSE ${work} ${root}/DEBIAN)
    if(failed OR NOT output MATCHES "shlibs:Depends=([^\n]+)")
        message(FATAL_ERROR "deb_shlibdeps: dpkg-shlibdeps failed: ${errors}")
    endif()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CMAKE_MATCH_1}, ${CPACK_DEBIAN_PACKAGE_DEPENDS}")
endforeach()
message(STATUS "deb_shlibdeps: Depends: ${CPACK_DEBIAN_PACKAGE_DEPENDS}")
