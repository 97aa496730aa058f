# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the ZOR4Socket developers
# Release packages, made by CPack from the install: one archive per platform and Qt
# major,
#   ZOR4Socket-<version>-qt5-windows-x64-mingw.zip   (or -msvc; qt6 for Qt 6)
#   ZOR4Socket-<version>-qt5-linux-x86_64.tar.gz
# holding bin/, lib/, include/ and share/ under one top folder of the same name, and
# with ZOR4_SYMBOLS_ARCHIVE a <name>-symbols archive of the split debug information.
# scripts/package builds them reproducibly: CPack takes the files' times from
# SOURCE_DATE_EPOCH, and ZOR4SortedArchive.cmake writes the archives again without
# the builder's owner, in the order of the names (CPack adds them in the order the
# file system lists them).
if(NOT CMAKE_SOURCE_DIR STREQUAL PROJECT_SOURCE_DIR)
    return()
endif()

if(WIN32)
    if(MSVC)
        set(zor4_platform windows-x64-msvc)
    else()
        set(zor4_platform windows-x64-mingw)
    endif()
    set(CPACK_GENERATOR ZIP)
else()
    string(TOLOWER ${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR} zor4_platform)
    set(CPACK_GENERATOR TGZ)
endif()
set(CPACK_PACKAGE_NAME ${PROJECT_NAME}${ZOR4_NAME_SUFFIX})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-qt${ZOR4_QT_MAJOR}-${zor4_platform})
set(CPACK_PACKAGE_VENDOR "the ZOR4Socket developers")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/ZOR4SortedArchive.cmake)
find_package(Python3 COMPONENTS Interpreter QUIET)
if(Python3_Interpreter_FOUND)
    set(CPACK_ZOR4_PYTHON ${Python3_EXECUTABLE})
elseif(ZOR4_SYMBOLS_ARCHIVE OR ZOR4_REPRODUCIBLE)
    message(FATAL_ERROR "the release archives are written with Python 3, which is not found")
endif()
set(CPACK_ZOR4_ARCHIVE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/zor4-archive.py)
set(CPACK_ZOR4_SYMBOLS_ARCHIVE ${ZOR4_SYMBOLS_ARCHIVE})
if(ZOR4_SYMBOLS_ARCHIVE AND NOT CMAKE_OBJCOPY)
    message(FATAL_ERROR "ZOR4_SYMBOLS_ARCHIVE needs the toolchain's objcopy")
endif()
set(CPACK_ZOR4_OBJCOPY ${CMAKE_OBJCOPY})
include(CPack)
