# SPDX-License-Identifier: Apache-2.0
# Copyright 2026 The Qel RadialBlur authors
# The plug-in for 64-bit Windows: QelRadialBlur.aex, a DLL that exports
# entryPointFunc by name and carries the plug-in property list as its
# resource PIPL 16000 (language English, United States).
#
# Everything is linked statically, OpenMP included: the host loads the
# plug-in from its own plug-in folder, where no runtime DLLs are found.
enable_language(RC)

# The resource script names the generated property list file.
set(QEL_PIPL_RC ${CMAKE_BINARY_DIR}/pipl/QelRadialBlur.rc)
file(CONFIGURE OUTPUT ${QEL_PIPL_RC} CONTENT "LANGUAGE 0x09, 0x01\n16000 PIPL \"${QEL_PIPL_FILE}\"\n")
set_source_files_properties(${QEL_PIPL_RC} PROPERTIES OBJECT_DEPENDS ${QEL_PIPL_FILE})
add_library(qel_pipl_resource OBJECT ${QEL_PIPL_RC})
# The compiler warnings and floating-point options of the C++ code are not
# resource compiler options.
set_property(TARGET qel_pipl_resource PROPERTY COMPILE_OPTIONS "")
add_dependencies(qel_pipl_resource qel_pipl)

add_library(QelRadialBlur SHARED
    $<TARGET_OBJECTS:qel_effect_objects>
    $<TARGET_OBJECTS:qel_pipl_resource>)
target_include_directories(QelRadialBlur PUBLIC ${PROJECT_SOURCE_DIR})
set_target_properties(QelRadialBlur PROPERTIES PREFIX "" SUFFIX ".aex")
qel_use_openmp(QelRadialBlur)
# Only what is marked for export leaves the module (entryPointFunc).
target_link_options(QelRadialBlur PRIVATE -static -s -Wl,--exclude-all-symbols)

# The archive users get (`cpack -G ZIP`, cmake/install.cmake): the module as
# built, and how to install it, with Windows line ends.
configure_file(${PROJECT_SOURCE_DIR}/cmake/README-plugin.txt.in ${CMAKE_BINARY_DIR}/README-plugin.txt
               @ONLY NEWLINE_STYLE CRLF)
install(FILES $<TARGET_FILE:QelRadialBlur> ${CMAKE_BINARY_DIR}/README-plugin.txt DESTINATION .)

# Programs that run under wine (the smoke driver) are linked statically too,
# so that they need no MinGW runtime DLLs next to them.
add_link_options(-static)

# Tests of the cross build: cross-compiled programs run under wine64 in a
# prefix of the build tree (scripts/wine.sh starts and stops it).
set(QEL_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
set(QEL_WINE ${PROJECT_SOURCE_DIR}/scripts/wine.sh)
set(CMAKE_CROSSCOMPILING_EMULATOR sh ${QEL_WINE} ${QEL_WINE_PREFIX} run)

if(QEL_BUILD_TESTS)
    find_program(QEL_MINGW_OBJDUMP ${QEL_MINGW_TRIPLE}-objdump REQUIRED)
    find_program(QEL_MINGW_OBJCOPY ${QEL_MINGW_TRIPLE}-objcopy REQUIRED)

    # Imports only Windows system DLLs, exports entryPointFunc alone, and
    # carries the property list bytes as resource PIPL 16000.
    add_test(NAME windows_plugin_module
        COMMAND ${CMAKE_COMMAND}
            -DOBJDUMP=${QEL_MINGW_OBJDUMP} -DOBJCOPY=${QEL_MINGW_OBJCOPY}
            -DMODULE=$<TARGET_FILE:QelRadialBlur> -DPIPL=${QEL_PIPL_FILE}
            -DWORK_DIR=${CMAKE_BINARY_DIR}/module-check
            -P ${PROJECT_SOURCE_DIR}/cmake/check_windows_module.cmake)

    # The same check must reject a DLL that needs the MinGW runtime DLLs.
    add_library(qel_runtime_dll_probe SHARED ${PROJECT_SOURCE_DIR}/cmake/runtime_dll_probe.cpp)
    set_property(TARGET qel_runtime_dll_probe PROPERTY LINK_OPTIONS "")  # not -static
    qel_use_openmp(qel_runtime_dll_probe)
    add_test(NAME windows_plugin_module_check_rejects_runtime_dlls
        COMMAND ${CMAKE_COMMAND}
            -DOBJDUMP=${QEL_MINGW_OBJDUMP} -DOBJCOPY=${QEL_MINGW_OBJCOPY}
            -DMODULE=$<TARGET_FILE:qel_runtime_dll_probe>
            -P ${PROJECT_SOURCE_DIR}/cmake/check_windows_module.cmake)
    set_tests_properties(windows_plugin_module_check_rejects_runtime_dlls PROPERTIES
        PASS_REGULAR_EXPRESSION "imports libgomp-1\\.dll, which is not a Windows system DLL")

    # Wine's server and services for the tests that run under wine.
    add_test(NAME wine_start COMMAND sh ${QEL_WINE} ${QEL_WINE_PREFIX} start)
    add_test(NAME wine_stop COMMAND sh ${QEL_WINE} ${QEL_WINE_PREFIX} stop)
    set_tests_properties(wine_start PROPERTIES FIXTURES_SETUP wine)
    set_tests_properties(wine_stop PROPERTIES FIXTURES_CLEANUP wine)
endif()
