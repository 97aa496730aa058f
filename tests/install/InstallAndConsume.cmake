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
foreach(header ZOR4Socket/ZOR4Socket.h ZOR4Socket/ZORPLKChatClient.h ZOR4Socket/zor4socket_export.h)
    if(NOT EXISTS ${prefix}/include/${header})
        message(FATAL_ERROR "not installed: include/${header}")
    endif()
endforeach()

set(flags "")
if(SANITIZE STREQUAL "thread")
    set(flags "-fsanitize=thread")
elseif(SANITIZE)
    set(flags "-fsanitize=address,undefined")
endif()
run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/consumer
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
    -DCMAKE_CXX_FLAGS=${flags} -DCMAKE_EXE_LINKER_FLAGS=${flags})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/consumer)

# No LD_LIBRARY_PATH: the installed library finds its neighbours by itself.
run(${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH QT_QPA_PLATFORM=offscreen
    ${WORK_DIR}/consumer/consumer)
if(NOT last_output MATCHES "consumer ok")
    message(FATAL_ERROR "unexpected output: ${last_output}")
endif()
message(STATUS "${last_output}")
