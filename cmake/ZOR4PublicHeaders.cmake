# The library's public headers: each layer lists its own with zor4_public_headers();
# zor4_umbrella_header(DIR) then writes DIR/ZOR4Socket.h, which includes them all,
# and sets ZOR4_PUBLIC_HEADERS to the list.
function(zor4_public_headers)
    foreach(header IN LISTS ARGN)
        set_property(GLOBAL APPEND PROPERTY ZOR4_PUBLIC_HEADERS
                     ${CMAKE_CURRENT_SOURCE_DIR}/${header})
    endforeach()
endfunction()

function(zor4_umbrella_header dir)
    get_property(headers GLOBAL PROPERTY ZOR4_PUBLIC_HEADERS)
    set(umbrella "// Generated: includes every public header of ZOR4Socket.\n#ifndef ZOR4SOCKET_H\n#define ZOR4SOCKET_H\n\n")
    foreach(header IN LISTS headers)
        get_filename_component(name ${header} NAME)
        string(APPEND umbrella "#include \"${name}\"\n")
    endforeach()
    string(APPEND umbrella "\n#endif\n")
    file(GENERATE OUTPUT ${dir}/ZOR4Socket.h CONTENT "${umbrella}")
    set(ZOR4_PUBLIC_HEADERS ${headers} PARENT_SCOPE)
endfunction()
