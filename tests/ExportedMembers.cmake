# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the ZOR4Socket developers
# Fails naming every member, after PREFIX, that SYMBOLS (the text a tool printed of
# what FILE exports) lacks. Included by the export checks.
function(zor4_require_exported symbols prefix file)
    set(missing "")
    foreach(member IN LISTS ARGN)
        string(FIND "${symbols}" "${prefix}${member}" at)
        if(at EQUAL -1)
            list(APPEND missing "${member}")
        endif()
    endforeach()
    if(missing)
        list(JOIN missing "\n  " text)
        message(FATAL_ERROR "not exported from ${file}:\n  ${text}")
    endif()
endfunction()
