# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the ZOR4Socket developers
# Hardening of the optimised builds, each flag only where the toolchain takes it:
#   -fstack-protector-strong    (not on MinGW, where it would add libssp-0.dll to
#                                what a host ships)
#   -D_FORTIFY_SOURCE=2         (glibc; unless the packager's flags set a level)
#   -Wl,-z,relro -Wl,-z,now     (ELF: full RELRO)
#   --dynamicbase --nxcompat --high-entropy-va   (PE: ASLR and DEP)
# scripts/test-package reads the results back from the packaged binaries.
# ZOR4_HARDENING=OFF leaves all of it to the packager's own flags.
option(ZOR4_HARDENING "Stack protector, _FORTIFY_SOURCE and full RELRO in optimised builds" ON)
# MSVC has /GS, /DYNAMICBASE and /NXCOMPAT on already.
if(NOT ZOR4_HARDENING OR MSVC)
    return()
endif()

include(CheckCXXSourceCompiles)
set(zor4_optimised "$<OR:$<CONFIG:Release>,$<CONFIG:RelWithDebInfo>,$<CONFIG:MinSizeRel>>")

# zor4_try_flags(VAR "compile flags" "link flags"): VAR is true when a program
# compiles and links with them, warnings as errors.
function(zor4_try_flags var compile_flags link_flags)
    set(CMAKE_REQUIRED_FLAGS "${compile_flags} -Werror")
    set(CMAKE_REQUIRED_LINK_OPTIONS ${link_flags})
    set(CMAKE_REQUIRED_QUIET ON)
    check_cxx_source_compiles("#include <cstring>\nint main(int c, char **v) { char b[8]; std::strcpy(b, c > 1 ? v[1] : \"\"); return b[0]; }" ${var})
endfunction()

if(NOT MINGW)
    zor4_try_flags(ZOR4_HAS_STACK_PROTECTOR "-fstack-protector-strong" "")
    if(ZOR4_HAS_STACK_PROTECTOR)
        add_compile_options(-fstack-protector-strong)
    endif()
    if(NOT CMAKE_CXX_FLAGS MATCHES "_FORTIFY_SOURCE" AND NOT ZOR4_SANITIZE)
        zor4_try_flags(ZOR4_HAS_FORTIFY "-O2 -D_FORTIFY_SOURCE=2" "")
        if(ZOR4_HAS_FORTIFY)
            add_compile_options($<${zor4_optimised}:-D_FORTIFY_SOURCE=2>)
        endif()
    endif()
endif()
if(WIN32)
    zor4_try_flags(ZOR4_HAS_PE_HARDENING ""
        "-Wl,--dynamicbase;-Wl,--nxcompat;-Wl,--high-entropy-va")
    if(ZOR4_HAS_PE_HARDENING)
        add_link_options(-Wl,--dynamicbase -Wl,--nxcompat -Wl,--high-entropy-va)
    endif()
else()
    zor4_try_flags(ZOR4_HAS_RELRO_NOW "" "-Wl,-z,relro;-Wl,-z,now")
    if(ZOR4_HAS_RELRO_NOW)
        add_link_options(-Wl,-z,relro -Wl,-z,now)
    endif()
endif()
