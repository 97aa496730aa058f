# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the ZOR4Socket developers
# The library's folders, lowest layer first: each includes only from itself and the
# ones before it (tests/layers checks this). core/ and the link's codec/ and
# socketowner/ build static units of their own; the rest build the shared library.
set(ZOR4_LAYERS core peerlink messages dialog command)

# The library's public headers: each layer lists its own with zor4_public_headers();
# zor4_umbrella_header(DIR) then writes DIR/ZOR4Socket.h, which includes them all, a
# forwarding header in DIR for each (the build tree's consumers see the public headers
# there and nothing else of the sources, as an install's consumers do), and the
# version header zor4socket_version.h beside them, and sets ZOR4_PUBLIC_HEADERS to
# the list.
set(ZOR4_CMAKE_LIST_DIR ${CMAKE_CURRENT_LIST_DIR})

# zor4_internal_target(TARGET): a static unit linked into the library and into the
# tools and tests that drive it directly; its folder is its include directory.
function(zor4_internal_target target)
    set_target_properties(${target} PROPERTIES
        POSITION_INDEPENDENT_CODE ON
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON
        AUTOMOC OFF)
    target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
endfunction()

function(zor4_public_headers)
    foreach(header IN LISTS ARGN)
        set_property(GLOBAL APPEND PROPERTY ZOR4_PUBLIC_HEADERS
                     ${CMAKE_CURRENT_SOURCE_DIR}/${header})
    endforeach()
endfunction()

function(zor4_umbrella_header dir)
    get_property(headers GLOBAL PROPERTY ZOR4_PUBLIC_HEADERS)
    # REUSE-IgnoreStart: the licence lines written into generated files
    set(umbrella "// SPDX-License-Identifier: ${ZOR4_LICENSE}\n// SPDX-FileCopyrightText: the ZOR4Socket developers\n// Generated: includes every public header of ZOR4Socket.\n#ifndef ZOR4SOCKET_H\n#define ZOR4SOCKET_H\n\n")
    # REUSE-IgnoreEnd
    foreach(header IN LISTS headers)
        get_filename_component(name ${header} NAME)
        string(APPEND umbrella "#include \"${name}\"\n")
        file(GENERATE OUTPUT ${dir}/${name} CONTENT "#include \"${header}\"\n")
    endforeach()
    string(APPEND umbrella "#include \"zor4socket_version.h\"\n")
    string(APPEND umbrella "\n#endif\n")
    file(GENERATE OUTPUT ${dir}/ZOR4Socket.h CONTENT "${umbrella}")
    zor4_version_header(${dir})
    set(ZOR4_PUBLIC_HEADERS ${headers} PARENT_SCOPE)
endfunction()

# DIR/zor4socket_version.h from the version of the top-level project(); a project of
# its own over the sources (tests/msvc) reads that version from the same line.
function(zor4_version_header dir)
    set(version ${ZOR4Socket_VERSION})
    if(NOT version)
        file(STRINGS ${ZOR4_CMAKE_LIST_DIR}/../CMakeLists.txt line
             REGEX "^project\\(ZOR4Socket VERSION [0-9]+\\.[0-9]+\\.[0-9]+")
        string(REGEX REPLACE "^project\\(ZOR4Socket VERSION ([0-9.]+).*" "\\1" version "${line}")
    endif()
    string(REPLACE "." ";" parts "${version}")
    list(GET parts 0 ZOR4_VERSION_MAJOR)
    list(GET parts 1 ZOR4_VERSION_MINOR)
    list(GET parts 2 ZOR4_VERSION_PATCH)
    set(ZOR4_VERSION ${version})
    configure_file(${ZOR4_CMAKE_LIST_DIR}/zor4socket_version.h.in
                   ${dir}/zor4socket_version.h @ONLY)
endfunction()
