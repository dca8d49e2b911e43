# SPDX-License-Identifier: Apache-2.0
# Copyright 2026 The Qel RadialBlur authors
# What `cmake --install` puts under the prefix, and the packages CPack makes
# of it. Only what users run is installed; the tests, the benchmarks and the
# tools that make the examples and the test inputs are not.
#
# Linux (`cpack -G DEB` in build/linux: qel-radialblur_VERSION_amd64.deb,
# for /usr):
#   bin/                         qel-render, qel-farm (farm/CMakeLists.txt)
#   lib/qel-radialblur/          libQelRadialBlur.so and libqel_oiio_io.so,
#                                qel-render's own; it finds them through the
#                                RPATH $ORIGIN/../lib/qel-radialblur, so the
#                                installed tree can move
#   lib/frei0r-1/                the frei0r plug-in, with Kdenlive's
#   share/kdenlive/effects/      description of it (frei0r/CMakeLists.txt)
#   lib/<multiarch>/gegl-0.4/    qel-radial-blur.so, the GEGL operation
#                                qel:radial-blur (gegl/CMakeLists.txt)
#   share/man/man1/, share/bash-completion/completions/,
#   share/zsh/vendor-completions/   the manual pages (gzip -9n) and the
#                                completions of qel-render and qel-farm
#   share/doc/qel-radialblur/    README.md, THIRD-PARTY-NOTICES.md, and the
#                                copyright and changelog.gz Debian asks for
#                                (cmake/debian_package.cmake)
#   lib/python3/dist-packages/qel_radialblur/   the Python module for numpy
#                                arrays: _qel_radialblur.*.so, __init__.py,
#                                __init__.pyi, py.typed (python/CMakeLists.txt)
#
# Windows (`cpack -G ZIP` in build/windows: QelRadialBlur-VERSION-win64.zip):
# QelRadialBlur.aex and README-plugin.txt (cmake/windows_plugin.cmake),
# LICENSE and THIRD-PARTY-NOTICES.md.

set(QEL_PRIVATE_LIBDIR lib/qel-radialblur)

if(TARGET qel-render)
    set_target_properties(qel-render PROPERTIES INSTALL_RPATH "$ORIGIN/../${QEL_PRIVATE_LIBDIR}")
    install(TARGETS qel-render RUNTIME DESTINATION bin)
    install(TARGETS QelRadialBlur qel_oiio_io LIBRARY DESTINATION ${QEL_PRIVATE_LIBDIR})
endif()

# Written at build time by qel_docs (cli/CMakeLists.txt) and qel_farm_docs
# (farm/CMakeLists.txt); the manual pages by cmake/debian_package.cmake.
if(TARGET qel_docs AND TARGET qel_farm_docs)
    install(FILES ${CMAKE_BINARY_DIR}/cli/completions/qel-render ${CMAKE_BINARY_DIR}/farm/completions/qel-farm
            DESTINATION share/bash-completion/completions)
    install(FILES ${CMAKE_BINARY_DIR}/cli/completions/_qel-render ${CMAKE_BINARY_DIR}/farm/completions/_qel-farm
            DESTINATION share/zsh/vendor-completions)
endif()

# Our licence and the notices travel with every package
# (qel_install_notices, cmake/third_party.cmake).
if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
    qel_install_notices(. WITH_LICENSE)
else()
    install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION share/doc/qel-radialblur)
    qel_install_notices(share/doc/qel-radialblur)
endif()

set(QEL_PACKAGE_MAINTAINER "Qel RadialBlur maintainers <qel-radialblur@example.org>"
    CACHE STRING "Maintainer named in the packages")

if(NOT CMAKE_SYSTEM_NAME STREQUAL "Windows")
    include(cmake/debian_package.cmake)
endif()

set(CPACK_PACKAGE_NAME QelRadialBlur)
set(CPACK_PACKAGE_VENDOR Qel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${QEL_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "radial blur video effect: zoom and rotation blur around a centre")

if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
    # The files at the top of the archive: unpacking makes one folder.
    set(CPACK_GENERATOR ZIP)
    set(CPACK_PACKAGE_FILE_NAME QelRadialBlur-${PROJECT_VERSION}-win64)
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
    set(CPACK_GENERATOR DEB)
    set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
    set(CPACK_STRIP_FILES ON)
    set(CPACK_DEBIAN_PACKAGE_NAME qel-radialblur)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SECTION video)
    set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
    set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QEL_PACKAGE_MAINTAINER})
    # The libraries the programs link, found by dpkg-shlibdeps (dpkg-dev) in
    # cmake/deb_shlibdeps.cmake, which leaves out the ldconfig calls CPack's
    # own CPACK_DEBIAN_PACKAGE_SHLIBDEPS adds; then what they run: ffmpeg
    # reads and writes video for qel-render; qel-farm is a Python program
    # and needs Dask's distributed to farm.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
    set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/deb_shlibdeps.cmake)
    # The Python module is built for one Python version (its file name says
    # which) and hands out numpy arrays.
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "ffmpeg, python3")
    if(QEL_PYTHON_DEPENDS)
        string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", ${QEL_PYTHON_DEPENDS}")
    endif()
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS python3-distributed)
    set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
    string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
        "Zoom and rotation blur around a centre, on elliptical paths, with edge\n"
        "fades and blur lengths that vary with object size and noise, in 8-bit,\n"
        "16-bit and 32-bit float.\n"
        "qel-render renders the effect on images, image sequences and videos,\n"
        "qel-farm splits an animation into chunks on a Dask cluster, the frei0r\n"
        "filter qel_radial_blur brings the effect to FFmpeg, MLT and Kdenlive, the\n"
        "GEGL operation qel:radial-blur to GIMP and any GEGL graph, and the Python\n"
        "module qel_radialblur to numpy arrays.")
endif()

include(CPack)
