# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the ZOR4Socket developers
# Compiles for the MSVC ABI (x86_64-pc-windows-msvc) with clang-cl and links with
# lld-link, from Debian's packages: clang-cl stands in for cl.exe, libc++'s headers
# for MSVC's standard library, Wine's Windows and C runtime headers for the Windows
# SDK and the UCRT. That checks the code as an MSVC compiler sees it (_MSC_VER,
# __declspec, the MSVC ABI); it cannot give programs that link against an MSVC Qt.
#   cmake -S tests/msvc -B build/msvc -DCMAKE_TOOLCHAIN_FILE=cmake/clang-cl-x86_64-msvc.cmake
# The few declarations Wine's headers lack are in msvc-shims/, each with its reason.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(ZOR4_LLVM_SUFFIX -14)

find_program(CMAKE_C_COMPILER clang-cl${ZOR4_LLVM_SUFFIX} REQUIRED)
find_program(CMAKE_CXX_COMPILER clang-cl${ZOR4_LLVM_SUFFIX} REQUIRED)
find_program(CMAKE_LINKER lld-link${ZOR4_LLVM_SUFFIX} REQUIRED)
find_program(CMAKE_AR llvm-lib${ZOR4_LLVM_SUFFIX} REQUIRED)
find_program(CMAKE_RC_COMPILER llvm-rc${ZOR4_LLVM_SUFFIX} REQUIRED)
find_program(CMAKE_MT llvm-mt${ZOR4_LLVM_SUFFIX} REQUIRED)
set(CMAKE_C_COMPILER_TARGET x86_64-pc-windows-msvc)
set(CMAKE_CXX_COMPILER_TARGET x86_64-pc-windows-msvc)

# No MSVC runtime libraries exist here: CMake's compiler checks build a static
# library instead of a program, and nothing links the Windows SDK's libraries.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_C_STANDARD_LIBRARIES "" CACHE STRING "" FORCE)
set(CMAKE_CXX_STANDARD_LIBRARIES "" CACHE STRING "" FORCE)

set(ZOR4_LIBCXX_INCLUDE /usr/lib/llvm${ZOR4_LLVM_SUFFIX}/include/c++/v1)
set(ZOR4_WINE_INCLUDE /usr/include/wine/wine)
foreach(dir ${ZOR4_LIBCXX_INCLUDE} ${ZOR4_WINE_INCLUDE}/msvcrt ${ZOR4_WINE_INCLUDE}/windows)
    if(NOT IS_DIRECTORY ${dir})
        message(FATAL_ERROR "${dir} is missing (libc++-14-dev and libwine-dev provide it)")
    endif()
endforeach()
set(ZOR4_MSVC_SHIMS ${CMAKE_CURRENT_LIST_DIR}/msvc-shims)

# libc++ configured as for the MSVC ABI without MSVC's own runtime headers: no
# vcruntime, no extern templates of a libc++ DLL, no #pragma comment(lib), no
# dllimport on libc++'s own symbols. The shims sit between libc++ and the C headers
# that libc++'s wrappers include_next.
set(zor4_flags
    "/DWIN32 /D_WINDOWS /DUNICODE /D_UNICODE /EHsc /GS- /Zc:__cplusplus /permissive-"
    "/D_LIBCPP_NO_VCRUNTIME /D_LIBCPP_DISABLE_EXTERN_TEMPLATE /D_LIBCPP_NO_AUTO_LINK"
    "/D_LIBCPP_DISABLE_VISIBILITY_ANNOTATIONS"
    # Wine's winnt.h defines an inline _InterlockedCompareExchange128 for compilers
    # other than cl.exe, which clang-cl has as a builtin: renamed, the two never meet.
    "/D_InterlockedCompareExchange128=zor4_wine_InterlockedCompareExchange128"
    "/I${ZOR4_LIBCXX_INCLUDE} /imsvc${ZOR4_MSVC_SHIMS}"
    "/imsvc${ZOR4_WINE_INCLUDE}/msvcrt /imsvc${ZOR4_WINE_INCLUDE}/windows")
list(JOIN zor4_flags " " zor4_flags)
set(CMAKE_C_FLAGS_INIT "${zor4_flags}")
set(CMAKE_CXX_FLAGS_INIT "${zor4_flags} /FI${ZOR4_MSVC_SHIMS}/zor4-stdext.h")
unset(zor4_flags)

# Headers and packages from the prefixes given (a Qt's headers), programs (moc) from
# the build machine.
set(CMAKE_FIND_ROOT_PATH ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
