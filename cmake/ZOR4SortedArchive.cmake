# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the ZOR4Socket developers
# CPack's post-build step (see ZOR4Package.cmake): writes each archive CPack made
# again from the same staged files, so that two builds of one commit give the same
# bytes whoever builds them: entries sorted by name, owners 0/0 without names, fixed
# modes, the times from SOURCE_DATE_EPOCH (cmake/zor4-archive.py). With the symbols
# archive on, the debug information of each binary moves first into
#   <package>-symbols.tar.gz (or .zip), as <top>/<folder>/.debug/<binary>.debug
# and the binary keeps a debug link to it: unpacked over the package, the debugger
# finds it beside the binary.
get_filename_component(top ${CPACK_TEMPORARY_DIRECTORY} DIRECTORY)
get_filename_component(name ${CPACK_TEMPORARY_DIRECTORY} NAME)

function(zor4_run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "ZOR4SortedArchive: failed (${rc}): ${ARGN}")
    endif()
endfunction()

# zor4_split_symbols(SYMBOLS_TOP): the debug information of the staged ELF and PE
# binaries into SYMBOLS_TOP/<name>/..., the binaries stripped with a link to it.
function(zor4_split_symbols symbols_top)
    file(REMOVE_RECURSE ${symbols_top} ${symbols_top}.scratch)
    file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${CPACK_TEMPORARY_DIRECTORY}
         ${CPACK_TEMPORARY_DIRECTORY}/*)
    list(SORT files)
    foreach(file IN LISTS files)
        set(path ${CPACK_TEMPORARY_DIRECTORY}/${file})
        if(IS_SYMLINK ${path})
            continue()
        endif()
        file(READ ${path} magic LIMIT 4 HEX)
        if(NOT magic STREQUAL "7f454c46" AND NOT magic MATCHES "^4d5a")
            continue()
        endif()
        get_filename_component(dir ${file} DIRECTORY)
        get_filename_component(base ${file} NAME)
        set(debug_dir ${symbols_top}/${name}/${dir}/.debug)
        file(MAKE_DIRECTORY ${debug_dir})
        # Written aside first, to reach the archive as a plain file (0644), not a program.
        set(scratch ${symbols_top}.scratch/${dir})
        file(MAKE_DIRECTORY ${scratch})
        zor4_run(${CPACK_ZOR4_OBJCOPY} --only-keep-debug ${path} ${scratch}/${base}.debug)
        file(COPY ${scratch}/${base}.debug DESTINATION ${debug_dir}
             FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
        # The link holds the debug file's name and checksum only, not its folder.
        zor4_run(${CPACK_ZOR4_OBJCOPY} --strip-unneeded
                 --add-gnu-debuglink=${debug_dir}/${base}.debug ${path})
    endforeach()
endfunction()

foreach(archive IN LISTS CPACK_PACKAGE_FILES)
    if(NOT archive MATCHES "\\.(zip|tar\\.gz)$")
        message(FATAL_ERROR "ZOR4SortedArchive: no sorted form for ${archive}")
    endif()
    set(suffix ${CMAKE_MATCH_0})
    file(REMOVE ${archive})
    if(CPACK_ZOR4_SYMBOLS_ARCHIVE)
        set(symbols_top ${top}/symbols)
        zor4_split_symbols(${symbols_top})
        # CPack copies the archive it made into the package folder; this one goes there.
        get_filename_component(archive_name ${archive} NAME)
        string(REGEX REPLACE "\\.(zip|tar\\.gz)$" "-symbols${suffix}" symbols_archive
               ${CPACK_PACKAGE_DIRECTORY}/${archive_name})
        file(REMOVE ${symbols_archive})
        zor4_run(${CPACK_ZOR4_PYTHON} ${CPACK_ZOR4_ARCHIVE_SCRIPT} ${symbols_archive}
                 ${symbols_top} ${name})
    endif()
    if(CPACK_ZOR4_PYTHON)
        zor4_run(${CPACK_ZOR4_PYTHON} ${CPACK_ZOR4_ARCHIVE_SCRIPT} ${archive} ${top} ${name})
    else()
        # Without Python the entries are sorted, but the builder's owner is recorded.
        file(GLOB_RECURSE entries LIST_DIRECTORIES false RELATIVE ${top} ${CPACK_TEMPORARY_DIRECTORY}/*)
        list(SORT entries)
        list(JOIN entries "\n" lines)
        file(WRITE ${top}/${name}.entries "${lines}\n")
        if(suffix STREQUAL ".zip")
            set(mode cf)
            set(format --format=zip)
        else()
            set(mode czf)
            set(format "")
        endif()
        execute_process(COMMAND ${CMAKE_COMMAND} -E tar ${mode} ${archive} ${format}
                                --files-from=${top}/${name}.entries
                        WORKING_DIRECTORY ${top} RESULT_VARIABLE rc)
        if(NOT rc EQUAL 0)
            message(FATAL_ERROR "ZOR4SortedArchive: writing ${archive} failed")
        endif()
    endif()
endforeach()
