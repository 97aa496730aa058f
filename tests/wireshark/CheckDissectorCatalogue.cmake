# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the ZOR4Socket developers
# Fails when the catalogue table of the Wireshark dissector and EnMessageFromZOR4Category
# disagree: every enumerator ZOR4_<Subject> = N must appear in the table as
# [N] = "ZORToPLK<Subject>Message", and the table must hold nothing else.
# Usage: cmake -DENUM_HEADER=... -DDISSECTOR=... -P CheckDissectorCatalogue.cmake

foreach(var ENUM_HEADER DISSECTOR)
    if(NOT EXISTS "${${var}}")
        message(FATAL_ERROR "${var} not found: '${${var}}'")
    endif()
endforeach()

file(STRINGS "${ENUM_HEADER}" enum_lines REGEX "^[ \t]*ZOR4_[A-Za-z0-9_]+[ \t]*=[ \t]*-?[0-9]+")
set(expected "")
foreach(line IN LISTS enum_lines)
    string(REGEX MATCH "ZOR4_([A-Za-z0-9_]+)[ \t]*=[ \t]*(-?[0-9]+)" _ "${line}")
    list(APPEND expected "${CMAKE_MATCH_2}=ZORToPLK${CMAKE_MATCH_1}Message")
endforeach()
list(LENGTH expected expected_count)
if(expected_count EQUAL 0)
    message(FATAL_ERROR "no enumerators found in ${ENUM_HEADER}")
endif()

file(READ "${DISSECTOR}" lua)
string(FIND "${lua}" "-- catalogue begin" begin)
string(FIND "${lua}" "-- catalogue end" end)
if(begin EQUAL -1 OR end EQUAL -1 OR end LESS begin)
    message(FATAL_ERROR "no '-- catalogue begin' ... '-- catalogue end' block in ${DISSECTOR}")
endif()
math(EXPR length "${end} - ${begin}")
string(SUBSTRING "${lua}" ${begin} ${length} table)
string(REGEX MATCHALL "\\[-?[0-9]+\\][ \t]*=[ \t]*\"[A-Za-z0-9_]+\"" entries "${table}")
set(actual "")
foreach(entry IN LISTS entries)
    string(REGEX MATCH "\\[(-?[0-9]+)\\][ \t]*=[ \t]*\"([A-Za-z0-9_]+)\"" _ "${entry}")
    list(APPEND actual "${CMAKE_MATCH_1}=${CMAKE_MATCH_2}")
endforeach()

set(missing ${expected})
list(REMOVE_ITEM missing ${actual})
set(extra ${actual})
list(REMOVE_ITEM extra ${expected})
set(sorted_actual ${actual})
list(REMOVE_DUPLICATES sorted_actual)
list(LENGTH actual actual_count)
list(LENGTH sorted_actual unique_count)
if(missing OR extra OR NOT actual_count EQUAL unique_count)
    message(FATAL_ERROR "dissector catalogue out of step with ${ENUM_HEADER}\n"
                        "  missing from the dissector: ${missing}\n"
                        "  not in the enumeration: ${extra}\n"
                        "  entries: ${actual_count}, distinct: ${unique_count}")
endif()
message(STATUS "dissector catalogue matches: ${expected_count} categories")
