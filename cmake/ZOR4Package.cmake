# Release packages, made by CPack from the install: one archive per platform,
#   ZOR4Socket-<version>-windows-x64-mingw.zip   (or -msvc)
#   ZOR4Socket-<version>-linux-x86_64.tar.gz
# holding bin/, lib/, include/ and share/ under one top folder. scripts/package builds
# them reproducibly: CPack takes the files' times from SOURCE_DATE_EPOCH, and the
# archive is written again with its entries sorted by name (CPack adds them in the
# order the file system lists them).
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
set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${zor4_platform})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/ZOR4SortedArchive.cmake)
include(CPack)
