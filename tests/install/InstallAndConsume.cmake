# cmake -DBUILD_DIR=... -DCONSUMER_DIR=... -DWORK_DIR=... -P InstallAndConsume.cmake
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "failed: ${ARGN}\n${out}\n${err}")
    endif()
    set(last_output "${out}" PARENT_SCOPE)
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
set(installed include/ZOR4Socket/ZOR4Socket.h include/ZOR4Socket/ZORPLKChatClient.h
    include/ZOR4Socket/zor4socket_export.h lib/cmake/ZOR4Socket/ZOR4SocketConfig.cmake)
if(WINDOWS)
    # DLLs in bin/, their import libraries in lib/.
    foreach(library ZOR4Socket ZORCore HVNProject)
        list(APPEND installed bin/lib${library}.dll lib/lib${library}.dll.a)
    endforeach()
endif()
foreach(file IN LISTS installed)
    if(NOT EXISTS ${prefix}/${file})
        message(FATAL_ERROR "not installed: ${file}")
    endif()
endforeach()

set(flags "")
if(SANITIZE)
    set(flags "-fsanitize=address,undefined")
endif()
set(configure_args -DCMAKE_PREFIX_PATH=${prefix})
if(TOOLCHAIN_FILE)
    # Cross-built: the same toolchain, and the Qt this build used (a list, which
    # cannot go through the command line whole).
    file(WRITE ${WORK_DIR}/prefixes.cmake
         "set(CMAKE_PREFIX_PATH \"${prefix};${QT_PREFIX}\" CACHE PATH \"\")\n")
    set(configure_args -C ${WORK_DIR}/prefixes.cmake -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE})
else()
    list(APPEND configure_args -DCMAKE_CXX_COMPILER=${CXX_COMPILER})
endif()
run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/consumer ${configure_args}
    -DCMAKE_CXX_FLAGS=${flags} -DCMAKE_EXE_LINKER_FLAGS=${flags})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/consumer)

if(WINDOWS)
    # A Windows host finds the DLLs beside its program, which comes before any search
    # path: the installed ones are those that run here, not the build's.
    file(GLOB dlls ${prefix}/bin/*.dll)
    file(COPY ${dlls} DESTINATION ${WORK_DIR}/consumer)
    run(${EMULATOR} ${WORK_DIR}/consumer/consumer.exe)
else()
    # No LD_LIBRARY_PATH: the installed library finds its neighbours by itself.
    run(${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH QT_QPA_PLATFORM=offscreen
        ${WORK_DIR}/consumer/consumer)
endif()
if(NOT last_output MATCHES "consumer ok")
    message(FATAL_ERROR "unexpected output: ${last_output}")
endif()
message(STATUS "${last_output}")
