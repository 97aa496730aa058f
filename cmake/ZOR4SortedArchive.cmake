# CPack's post-build step (see ZOR4Package.cmake): writes each archive CPack made
# again from the same staged files, with its entries sorted by name, so that two
# builds of one commit give the same bytes. The times come from SOURCE_DATE_EPOCH
# when it is set, as in CPack's own archive.
get_filename_component(top ${CPACK_TEMPORARY_DIRECTORY} DIRECTORY)
get_filename_component(name ${CPACK_TEMPORARY_DIRECTORY} NAME)
file(GLOB_RECURSE entries LIST_DIRECTORIES false RELATIVE ${top} ${CPACK_TEMPORARY_DIRECTORY}/*)
list(SORT entries)
set(list_file ${top}/${name}.entries)
list(JOIN entries "\n" lines)
file(WRITE ${list_file} "${lines}\n")
foreach(archive IN LISTS CPACK_PACKAGE_FILES)
    if(archive MATCHES "\\.zip$")
        set(mode cf)
        set(format --format=zip)
    elseif(archive MATCHES "\\.tar\\.gz$")
        set(mode czf)
        set(format "")
    else()
        message(FATAL_ERROR "ZOR4SortedArchive: no sorted form for ${archive}")
    endif()
    file(REMOVE ${archive})
    execute_process(COMMAND ${CMAKE_COMMAND} -E tar ${mode} ${archive} ${format}
                            --files-from=${list_file}
                    WORKING_DIRECTORY ${top} RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "ZOR4SortedArchive: writing ${archive} failed")
    endif()
endforeach()
