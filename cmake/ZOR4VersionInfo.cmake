# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the ZOR4Socket developers
# Windows: every DLL and program of the tree carries a VERSIONINFO resource made from
# the project's version, so that an installer, a crash report or Explorer's Properties
# tell which build a file is. windres compiles it under MinGW, rc under MSVC.
#
# A target names its role with the ZOR4_FILE_DESCRIPTION property; the others (the
# tests, mostly) get a description made from their name.
#   zor4_version_resources()   at the end of the top-level CMakeLists.txt

function(zor4_collect_targets dir out)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(subdir IN LISTS subdirs)
        zor4_collect_targets(${subdir} more)
        list(APPEND targets ${more})
    endforeach()
    set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(zor4_version_resources)
    if(NOT WIN32)
        return()
    endif()
    zor4_collect_targets(${PROJECT_SOURCE_DIR} targets)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        get_target_property(imported ${target} IMPORTED)
        if(imported)
            continue()
        endif()
        get_target_property(name ${target} OUTPUT_NAME)
        if(NOT name)
            set(name ${target})
        endif()
        if(type STREQUAL "EXECUTABLE")
            set(ZOR4_RC_FILE_TYPE 0x1)
            set(ZOR4_RC_FILE_NAME ${name}${CMAKE_EXECUTABLE_SUFFIX})
        elseif(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
            set(ZOR4_RC_FILE_TYPE 0x2)
            set(ZOR4_RC_FILE_NAME
                ${CMAKE_SHARED_LIBRARY_PREFIX}${name}${CMAKE_SHARED_LIBRARY_SUFFIX})
        else()
            continue()
        endif()
        get_target_property(ZOR4_RC_DESCRIPTION ${target} ZOR4_FILE_DESCRIPTION)
        if(NOT ZOR4_RC_DESCRIPTION)
            set(ZOR4_RC_DESCRIPTION "${target}, built with ${PROJECT_NAME}")
        endif()
        set(ZOR4_RC_TARGET ${target})
        set(rc ${PROJECT_BINARY_DIR}/versioninfo/${target}.rc)
        configure_file(${PROJECT_SOURCE_DIR}/cmake/zor4-version.rc.in ${rc} @ONLY)
        target_sources(${target} PRIVATE ${rc})
    endforeach()
endfunction()
