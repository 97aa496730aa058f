# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the ZOR4Socket developers
# Reading MSVC-ABI objects and DLLs, for the export checks. The callers set READOBJ
# (llvm-readobj), NM (llvm-nm) and UNDNAME (llvm-undname).
#
# Classes are named by their mangled form, as in ?$QMap@VQString@@VZORCommandParamValue@@@@.
# A "direct member" is a member of that class itself, not of a class nested in it
# (QMap<...>::const_iterator::value is nested): MSVC exports and imports only the
# former from an explicit instantiation of a class template; hosts define the latter.

# True when MANGLED names a direct member of CLASS: ??0 (a constructor), ??_G (a
# helper) or name@, followed at once by the class.
function(zor4_msvc_is_direct_member out mangled class)
    string(REPLACE "$" "\\$" class_regex "${class}")
    string(REPLACE "?" "\\?" class_regex "${class_regex}")
    if(mangled MATCHES "^\\?(\\?_?[0-9A-Z]|[A-Za-z_][A-Za-z0-9_]*@)${class_regex}")
        set(${out} TRUE PARENT_SCOPE)
    else()
        set(${out} FALSE PARENT_SCOPE)
    endif()
endfunction()

# The direct members of CLASS among NAMES.
function(zor4_msvc_direct_members out class)
    set(found "")
    foreach(name IN LISTS ARGN)
        zor4_msvc_is_direct_member(direct "${name}" "${class}")
        if(direct)
            list(APPEND found "${name}")
        endif()
    endforeach()
    set(${out} "${found}" PARENT_SCOPE)
endfunction()

# The names FILE exports: a DLL's export table, or an object's /EXPORT directives
# (dllexport).
function(zor4_msvc_exports out file)
    if(file MATCHES "\\.dll$")
        set(option --coff-exports)
        set(entry "Name: [^\n]+")
        set(name "^Name: (.*)$")
    else()
        set(option --coff-directives)
        set(entry "/EXPORT:(\"[^\"]+\"|[^ \n]+)")
        set(name "^/EXPORT:\"?([^\",]+).*$")
    endif()
    execute_process(COMMAND ${READOBJ} ${option} ${file}
        OUTPUT_VARIABLE text RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${READOBJ} failed on ${file}")
    endif()
    string(REGEX MATCHALL "${entry}" names "${text}")
    list(TRANSFORM names REPLACE "${name}" "\\1")
    set(${out} "${names}" PARENT_SCOPE)
endfunction()

# An object's symbols: DEFINED, UNDEFINED (plain references) and IMPORTED (the
# names referenced through __imp_, without the prefix).
function(zor4_msvc_object_symbols prefix object)
    execute_process(COMMAND ${NM} ${object} OUTPUT_VARIABLE text RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${NM} failed on ${object}")
    endif()
    string(REPLACE ";" "\\;" text "${text}")
    string(REPLACE "\n" ";" lines "${text}")
    set(defined "")
    set(undefined "")
    set(imported "")
    foreach(line IN LISTS lines)
        if(line MATCHES "^ +U __imp_(.+)$")
            list(APPEND imported "${CMAKE_MATCH_1}")
        elseif(line MATCHES "^ +U (.+)$")
            list(APPEND undefined "${CMAKE_MATCH_1}")
        elseif(line MATCHES "^[0-9a-f]+ [TtWwDdBbRr] (.+)$")
            list(APPEND defined "${CMAKE_MATCH_1}")
        endif()
    endforeach()
    set(${prefix}_DEFINED "${defined}" PARENT_SCOPE)
    set(${prefix}_UNDEFINED "${undefined}" PARENT_SCOPE)
    set(${prefix}_IMPORTED "${imported}" PARENT_SCOPE)
endfunction()

# NAMES demangled, in the spelling GCC's demangler uses ("QString const&", no
# "class ", "std::" for libc++'s std::__1::), one a line, so that member lists
# written for ELF match them.
function(zor4_msvc_demangle out)
    set(file ${CMAKE_CURRENT_BINARY_DIR}/zor4-undname-input.txt)
    list(JOIN ARGN "\n" text)
    file(WRITE ${file} "${text}\n")
    execute_process(COMMAND ${UNDNAME} INPUT_FILE ${file}
        OUTPUT_VARIABLE text RESULT_VARIABLE result)
    file(REMOVE ${file})
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${UNDNAME} failed")
    endif()
    string(REGEX REPLACE "(^|[^A-Za-z0-9_])(class|struct|enum|union) " "\\1" text "${text}")
    string(REGEX REPLACE "(public|protected|private): " "" text "${text}")
    string(REGEX REPLACE " (static|virtual) " " " text "${text}")
    string(REPLACE "std::__1::" "std::" text "${text}")
    string(REPLACE " &" "&" text "${text}")
    string(REPLACE " *" "*" text "${text}")
    string(REPLACE "(void)" "()" text "${text}")
    # Ref-qualifiers of member functions keep their blank: "f() const &", "f() &&".
    string(REGEX REPLACE "\\) const&(\n|$)" ") const &\\1" text "${text}")
    string(REGEX REPLACE "\\)&&(\n|$)" ") &&\\1" text "${text}")
    string(REPLACE ">>" "> >" text "${text}")
    string(REPLACE ">>" "> >" text "${text}")
    # A constructor or destructor of a template is Name<Args>() there, Name() here.
    string(REGEX REPLACE "::(~?[A-Za-z_][A-Za-z0-9_]*)<[^()]*>\\(" "::\\1(" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Fails unless the host's OBJECT imports (__imp_) the direct members of CLASS
# (demangled: NAME) that it calls, and neither defines one nor references one plainly,
# which is what it does when it no longer sees the extern template declaration.
function(zor4_msvc_check_host object class name)
    zor4_msvc_object_symbols(host ${object})
    zor4_msvc_direct_members(defined "${class}" ${host_DEFINED})
    zor4_msvc_direct_members(imported "${class}" ${host_IMPORTED})
    zor4_msvc_direct_members(plain "${class}" ${host_UNDEFINED})
    if(defined OR plain)
        zor4_msvc_demangle(text ${defined} ${plain})
        message(FATAL_ERROR "the host defines, or references without import, members of ${name} (does it see the extern template declaration?):\n${text}")
    endif()
    if(NOT imported)
        message(FATAL_ERROR "the host imports no member of ${name}")
    endif()
    list(LENGTH imported count)
    message(STATUS "the host imports ${count} members of ${name} and defines none")
endfunction()
