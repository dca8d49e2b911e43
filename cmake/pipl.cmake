# SPDX-License-Identifier: Apache-2.0
# Copyright 2026 The Qel RadialBlur authors
# The plug-in property list resource, generated at build time from
# host/pipl/properties.txt. The Windows plug-in embeds the bytes as its PIPL
# resource; the Linux tests (tests/pipl) read the same file.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(QEL_PIPL_FILE ${CMAKE_BINARY_DIR}/pipl/QelRadialBlur.pipl)
add_custom_command(
    OUTPUT ${QEL_PIPL_FILE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/pipl
    COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/host/pipl/build_pipl.py
            ${PROJECT_SOURCE_DIR}/host/pipl/properties.txt ${QEL_PIPL_FILE}
    DEPENDS ${PROJECT_SOURCE_DIR}/host/pipl/build_pipl.py
            ${PROJECT_SOURCE_DIR}/host/pipl/properties.txt
    COMMENT "Generating the plug-in property list"
    VERBATIM)
add_custom_target(qel_pipl DEPENDS ${QEL_PIPL_FILE})

# The test program of tests/pipl is created by tests/CMakeLists.txt; hand it
# the file once every directory has been read.
function(qel_pipl_wire_tests)
    if(TARGET qel_pipl_tests)
        add_dependencies(qel_pipl_tests qel_pipl)
        target_compile_definitions(qel_pipl_tests PRIVATE QEL_PIPL_FILE="${QEL_PIPL_FILE}")
    endif()
endfunction()
cmake_language(DEFER CALL qel_pipl_wire_tests)
