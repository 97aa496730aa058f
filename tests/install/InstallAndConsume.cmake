# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the ZOR4Socket developers
# cmake -DBUILD_DIR=... -DCONSUMER_DIR=... -DWORK_DIR=... -DCXX_COMPILER=...
#       [-DALSO_INSTALL=<other build dirs>] [-DEXPECT_VERSION=x.y.z] -P InstallAndConsume.cmake
# Installs BUILD_DIR, and the builds in ALSO_INSTALL (the other Qt major, say), into
# one fresh prefix; then, for each of them, builds and runs the same small host three
# ways against that prefix: with CMake, with qmake (when a qmake of that Qt major is
# found) and with pkg-config (when pkg-config is found).
# With -DPREFIX=<an unpacked package> -DMAJOR=<its Qt major> in place of BUILD_DIR,
# nothing is installed: the host is built against that folder.
# Each consumer checks that the versions of its headers, of the library it loaded and
# of the package file it was built with agree; EXPECT_VERSION is the one they must be.
file(REMOVE_RECURSE ${WORK_DIR})
if(PREFIX)
    set(prefix ${PREFIX})
else()
    set(prefix ${WORK_DIR}/prefix)
endif()

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "failed: ${ARGN}\n${out}\n${err}")
    endif()
    set(last_output "${out}" PARENT_SCOPE)
endfunction()

# A cached setting of a build folder.
function(cached build name out)
    file(STRINGS ${build}/CMakeCache.txt line REGEX "^${name}:[A-Z]+=")
    string(REGEX REPLACE "^[^=]*=" "" value "${line}")
    set(${out} "${value}" PARENT_SCOPE)
endfunction()

# Runs a consumer and checks that it worked, on the Qt it was built for.
function(expect_ok what major)
    run(${ARGN})
    if(NOT last_output MATCHES "consumer ok \\(Qt ${major}\\."
       OR (EXPECT_VERSION AND NOT last_output MATCHES "ZOR4Socket ${EXPECT_VERSION}\\)"))
        message(FATAL_ERROR "${what}: unexpected output: ${last_output}")
    endif()
    message(STATUS "${what}: ${last_output}")
endfunction()

# A qmake of the given Qt major, or nothing.
function(find_qmake major out)
    set(${out} "" PARENT_SCOPE)
    foreach(name qmake${major} qmake-qt${major} qmake)
        find_program(candidate_${name} ${name} PATHS /usr/lib/qt${major}/bin NO_CACHE)
        set(candidate ${candidate_${name}})
        if(candidate)
            execute_process(COMMAND ${candidate} -query QT_VERSION
                            OUTPUT_VARIABLE version RESULT_VARIABLE rc ERROR_QUIET)
            if(rc EQUAL 0 AND version MATCHES "^${major}\\.")
                set(${out} ${candidate} PARENT_SCOPE)
                return()
            endif()
        endif()
    endforeach()
endfunction()

# A build folder's settings, or those given for an unpacked package.
function(settings build)
    if(PREFIX)
        set(major ${MAJOR} PARENT_SCOPE)
        set(sanitize "" PARENT_SCOPE)
    else()
        cached(${build} ZOR4_QT_MAJOR value)
        set(major ${value} PARENT_SCOPE)
        cached(${build} ZOR4_SANITIZE value)
        set(sanitize ${value} PARENT_SCOPE)
    endif()
endfunction()

if(PREFIX)
    set(builds package)
    set(libdir_name lib)
else()
    set(builds ${BUILD_DIR} ${ALSO_INSTALL})
    foreach(build IN LISTS builds)
        run(${CMAKE_COMMAND} --install ${build} --prefix ${prefix})
    endforeach()
    cached(${BUILD_DIR} CMAKE_INSTALL_LIBDIR libdir_name)
endif()

find_program(PKG_CONFIG pkg-config)
# Only the CMake consumer finds the library without help (CMake writes the rpath).
set(libdir ${prefix}/${libdir_name})
set(ENV{PKG_CONFIG_PATH} ${libdir}/pkgconfig)

foreach(build IN LISTS builds)
    settings(${build})
    if(major EQUAL 6)
        set(package ZOR4SocketQt6)
        set(include_root include/ZOR4SocketQt6)
        set(suffix Qt6)
    else()
        set(package ZOR4Socket)
        set(include_root include)
        set(suffix "")
    endif()
    set(windows_files "")
    if(WINDOWS)
        # DLLs in bin/, their import libraries in lib/.
        foreach(library ZOR4Socket ZORCore HVNProject)
            list(APPEND windows_files bin/lib${library}${suffix}.dll lib/lib${library}${suffix}.dll.a)
        endforeach()
    endif()
    foreach(file ${include_root}/ZOR4Socket/ZOR4Socket.h
                 ${include_root}/ZOR4Socket/ZORPLKChatClient.h
                 ${include_root}/ZOR4Socket/zor4socket_export.h
                 ${include_root}/ZORCore/ZOREnvironmentUtil.h
                 ${libdir_name}/cmake/${package}/${package}Config.cmake
                 ${libdir_name}/pkgconfig/${package}.pc ${libdir_name}/qmake/${package}.pri
                 ${windows_files})
        if(NOT EXISTS ${prefix}/${file})
            message(FATAL_ERROR "not installed: ${file}")
        endif()
    endforeach()

    set(flags "")
    if(sanitize STREQUAL "thread")
        set(flags "-fsanitize=thread")
    elseif(sanitize)
        set(flags "-fsanitize=address,undefined")
    endif()
    set(work ${WORK_DIR}/${package})

    set(configure_args -DZOR4_PACKAGE=${package} -DCMAKE_PREFIX_PATH=${prefix})
    if(TOOLCHAIN_FILE)
        # Cross-built: the same toolchain, and the Qt this build used (a list, which
        # cannot go through the command line whole).
        file(WRITE ${work}/prefixes.cmake
             "set(CMAKE_PREFIX_PATH \"${prefix};${QT_PREFIX}\" CACHE PATH \"\")\n")
        set(configure_args -DZOR4_PACKAGE=${package} -C ${work}/prefixes.cmake
            -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE})
    else()
        list(APPEND configure_args -DCMAKE_CXX_COMPILER=${CXX_COMPILER})
    endif()
    run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${work}/cmake ${configure_args}
        -DCMAKE_CXX_FLAGS=${flags} -DCMAKE_EXE_LINKER_FLAGS=${flags})
    run(${CMAKE_COMMAND} --build ${work}/cmake)
    if(WINDOWS)
        # A Windows host finds the DLLs beside its program, which comes before any
        # search path: the installed ones are those that run here, not the build's.
        file(GLOB dlls ${prefix}/bin/*.dll)
        file(COPY ${dlls} DESTINATION ${work}/cmake)
        expect_ok("${package} with CMake" ${major} ${EMULATOR} ${work}/cmake/consumer.exe)
        # qmake and pkg-config consumers are for the Linux side; a Windows host builds
        # with CMake, qmake from Qt's own Windows packages, or MSVC's project files.
        continue()
    endif()
    # No LD_LIBRARY_PATH: the installed library finds its neighbours by itself.
    expect_ok("${package} with CMake" ${major}
        ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH QT_QPA_PLATFORM=offscreen
        ${work}/cmake/consumer)

    find_qmake(${major} qmake)
    if(qmake)
        file(MAKE_DIRECTORY ${work}/qmake)
        run(${CMAKE_COMMAND} -E chdir ${work}/qmake ${qmake} ${CONSUMER_DIR}/consumer.pro
            ZOR4_PRI=${libdir}/qmake/${package}.pri
            QMAKE_CXX=${CXX_COMPILER} QMAKE_LINK=${CXX_COMPILER}
            "QMAKE_CXXFLAGS+=${flags}" "QMAKE_LFLAGS+=${flags}")
        run(make -C ${work}/qmake)
        expect_ok("${package} with qmake" ${major}
            ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${libdir} QT_QPA_PLATFORM=offscreen
            ${work}/qmake/consumer)
    else()
        message(STATUS "${package} with qmake: skipped, no qmake of Qt ${major}")
    endif()

    if(PKG_CONFIG)
        run(${PKG_CONFIG} --modversion ${package})
        string(STRIP "${last_output}" pc_version)
        # The program plays PLK with Qt Network, which the .pc does not require.
        run(${PKG_CONFIG} --cflags --libs ${package} Qt${major}Network)
        separate_arguments(pc_flags UNIX_COMMAND "${last_output}")
        separate_arguments(extra UNIX_COMMAND "${flags}")
        file(MAKE_DIRECTORY ${work}/pkg-config)
        run(${CXX_COMPILER} -std=c++17 ${extra} "-DZOR4_PACKAGE_VERSION=\"${pc_version}\""
            ${CONSUMER_DIR}/main.cpp ${pc_flags}
            -o ${work}/pkg-config/consumer)
        expect_ok("${package} with pkg-config" ${major}
            ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${libdir} QT_QPA_PLATFORM=offscreen
            ${work}/pkg-config/consumer)
    else()
        message(STATUS "${package} with pkg-config: skipped, no pkg-config")
    endif()
endforeach()
