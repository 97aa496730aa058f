# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the ZOR4Socket developers
# Windows builds: every program and DLL of the build in one bin/ folder, where a
# program finds the DLLs it needs (Windows has no rpath). Cross-built with Wine at
# hand, the tests run under Wine through a generated wrapper, the CTest emulator.
# ZOR4_EXTRA_DLL_DIRS: more folders of DLLs for the wrapper's path (an unpacked package).
if(NOT WIN32)
    return()
endif()

set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

if(NOT CMAKE_CROSSCOMPILING OR CMAKE_CROSSCOMPILING_EMULATOR)
    return()
endif()
find_program(ZOR4_WINE NAMES wine wine64)
if(NOT ZOR4_WINE)
    message(STATUS "Wine not found: the tests are built but cannot run here")
    return()
endif()

set(ZOR4_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix CACHE PATH
    "Wine prefix for the tests; made on first use")

# The DLLs the programs need beyond bin/: Qt's and the MinGW runtime's.
get_target_property(qt_core_dll ${ZOR4_QT}::Core IMPORTED_LOCATION_RELEASE)
if(NOT qt_core_dll)
    get_target_property(qt_core_dll ${ZOR4_QT}::Core LOCATION)
endif()
get_filename_component(qt_bin_dir ${qt_core_dll} DIRECTORY)
set(dll_dirs ${CMAKE_RUNTIME_OUTPUT_DIRECTORY} ${ZOR4_EXTRA_DLL_DIRS} ${qt_bin_dir})
foreach(runtime libstdc++-6.dll libwinpthread-1.dll libgcc_s_seh-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime}
                    OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(IS_ABSOLUTE "${found}" AND EXISTS "${found}")
        get_filename_component(found_dir ${found} DIRECTORY)
        list(APPEND dll_dirs ${found_dir})
    endif()
endforeach()
# Debian keeps libwinpthread-1.dll in the sysroot, where the compiler does not look.
if(ZOR4_MINGW_TRIPLE AND EXISTS /usr/${ZOR4_MINGW_TRIPLE}/lib/libwinpthread-1.dll)
    list(APPEND dll_dirs /usr/${ZOR4_MINGW_TRIPLE}/lib)
endif()
list(REMOVE_DUPLICATES dll_dirs)
set(ZOR4_WINEPATH "")
foreach(dir IN LISTS dll_dirs)
    string(REPLACE "/" "\\" native "Z:${dir}")
    list(APPEND ZOR4_WINEPATH "${native}")
endforeach()
set(ZOR4_QT_PLUGIN_DIR ${qt_bin_dir}/../plugins)
get_filename_component(ZOR4_QT_PLUGIN_DIR ${ZOR4_QT_PLUGIN_DIR} ABSOLUTE)
string(REPLACE "/" "\\" ZOR4_QT_PLUGIN_DIR_NATIVE "Z:${ZOR4_QT_PLUGIN_DIR}")

configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in
               ${CMAKE_BINARY_DIR}/CMakeFiles/zor4-wine-run @ONLY)
file(COPY ${CMAKE_BINARY_DIR}/CMakeFiles/zor4-wine-run DESTINATION ${CMAKE_BINARY_DIR}
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                      WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/zor4-wine-run)
set(ZOR4_UNDER_WINE ON)
message(STATUS "Tests run under Wine: ${CMAKE_CROSSCOMPILING_EMULATOR}")
