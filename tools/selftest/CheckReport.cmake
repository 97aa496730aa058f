# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the ZOR4Socket developers
# Runs the self-test (under RUN, the emulator, when set) and holds its report against
# ANSWERS: one line per check, "CHECK: VERDICT", the verdict this platform gives.
# The self-test's exit status must say whether a line failed.
# Usage: cmake -DSELFTEST=<program> [-DRUN=<emulator>] -DANSWERS=<file> -DREPORT=<file>
#              -P CheckReport.cmake
file(REMOVE ${REPORT})
execute_process(COMMAND ${RUN} ${SELFTEST} --out ${REPORT}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT EXISTS ${REPORT})
    message(FATAL_ERROR "no report (exit status ${status}):\n${out}\n${err}")
endif()
file(READ ${REPORT} report)
message(STATUS "the report:\n${report}")
file(STRINGS ${ANSWERS} answers REGEX "^[^#].*: ")
set(failed_expected OFF)
foreach(answer IN LISTS answers)
    string(REGEX MATCH "^(.*): ([a-z ]+)$" _ "${answer}")
    set(check "${CMAKE_MATCH_1}")
    set(verdict "${CMAKE_MATCH_2}")
    string(REGEX MATCH "(^|\n)${check}: ([a-z ]+) \\(" found "${report}")
    if(NOT found)
        message(FATAL_ERROR "the report has no line \"${check}\"")
    endif()
    if(NOT CMAKE_MATCH_2 STREQUAL verdict)
        message(FATAL_ERROR "\"${check}\": ${CMAKE_MATCH_2}, known answer here: ${verdict}")
    endif()
    if(verdict STREQUAL "failed")
        set(failed_expected ON)
    endif()
endforeach()
if(failed_expected AND NOT status EQUAL 1)
    message(FATAL_ERROR "a check failed, but the exit status is ${status}, not 1")
elseif(NOT failed_expected AND NOT status EQUAL 0)
    message(FATAL_ERROR "nothing failed, but the exit status is ${status}, not 0")
endif()
