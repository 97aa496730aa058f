# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the ZOR4Socket developers
# Cross-compiles for Windows x64 with Debian's MinGW-w64 (the posix thread model,
# for std::thread and std::mutex):
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DCMAKE_PREFIX_PATH=<Qt 5.15 built for MinGW-w64>
# Qt's host tools (moc, rcc, uic) in that prefix are programs of the build machine;
# Qt's CMake package finds them in its bin/. With Wine installed, the tests run
# under it (see ZOR4Wine.cmake).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ZOR4_MINGW_TRIPLE x86_64-w64-mingw32)

find_program(CMAKE_C_COMPILER NAMES ${ZOR4_MINGW_TRIPLE}-gcc-posix ${ZOR4_MINGW_TRIPLE}-gcc)
find_program(CMAKE_CXX_COMPILER NAMES ${ZOR4_MINGW_TRIPLE}-g++-posix ${ZOR4_MINGW_TRIPLE}-g++)
find_program(CMAKE_RC_COMPILER NAMES ${ZOR4_MINGW_TRIPLE}-windres)

# Libraries, headers and packages come from the MinGW sysroot and from the prefixes
# given in CMAKE_PREFIX_PATH (a path under a root is not re-rooted), never from the
# build machine; programs come from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${ZOR4_MINGW_TRIPLE} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
