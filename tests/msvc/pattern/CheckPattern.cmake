# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the ZOR4Socket developers
# Fails unless the miniature's DLL exports the table's inline members, its host imports
# them and defines none, and the host runs under Wine with every figure right.
# Usage: cmake -DREADOBJ=... -DNM=... -DUNDNAME=... -DWINE=<wine> -DBUILD_DIR=<build>
#              -DDLL=<pattern.dll>
#              -DHOST=<pattern_host.exe> -DHOST_OBJECT=<host.obj> -P CheckPattern.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../../ExportedMembers.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../MsvcSymbols.cmake)

set(table_class "?$Table@VValue@@@@")
set(table "Table<Value>")
zor4_msvc_exports(names ${DLL})
zor4_msvc_direct_members(names "${table_class}" ${names})
zor4_msvc_demangle(exported ${names})
zor4_require_exported("${exported}" "${table}::" "${DLL}"
    "append(Value const&)" "size() const" "sum() const" "begin()" "end()")
message(STATUS "the DLL exports the inline members of ${table}")

execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target pattern_host
    OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "the host does not link against the DLL:\n${output}")
endif()
zor4_msvc_check_host(${HOST_OBJECT} "${table_class}" "${table}")

execute_process(COMMAND ${WINE} ${HOST} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${HOST} under Wine exited with ${result}, not 0")
endif()
message(STATUS "the host ran under Wine and found every figure right")
