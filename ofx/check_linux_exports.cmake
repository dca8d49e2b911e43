# SPDX-License-Identifier: Apache-2.0
# Copyright 2026 The Qel RadialBlur authors
# Checks that a Linux OpenFX module exports OfxGetNumberOfPlugins and
# OfxGetPlugin and nothing else. Run with cmake -DNM=... -DMODULE=... -P.
execute_process(COMMAND ${NM} -D --defined-only ${MODULE} OUTPUT_VARIABLE dump RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${NM} -D failed on ${MODULE}")
endif()
string(REGEX MATCHALL "[0-9a-f]+ [A-Za-z] [^\n]+" lines "${dump}")
set(exports "")
foreach(line ${lines})
    string(REGEX REPLACE "^[0-9a-f]+ [A-Za-z] " "" name "${line}")
    list(APPEND exports ${name})
endforeach()
list(SORT exports)
if(NOT exports STREQUAL "OfxGetNumberOfPlugins;OfxGetPlugin")
    message(FATAL_ERROR "${MODULE} must export OfxGetNumberOfPlugins and OfxGetPlugin alone, exports: ${exports}")
endif()
message(STATUS "${MODULE} exports ${exports}")
