# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the ZOR4Socket developers
# Picks the Qt the whole tree builds against and the install names that go with it.
#
# ZOR4_QT_MAJOR=5 (the default) or 6. Both builds install side by side in one prefix:
#                      Qt 5                         Qt 6
#   libraries          libZOR4Socket.so             libZOR4SocketQt6.so
#                      libZORCore.so, ...           libZORCoreQt6.so, ...
#   CMake package      find_package(ZOR4Socket)     find_package(ZOR4SocketQt6)
#   headers            include/ZOR4Socket/          include/ZOR4SocketQt6/ZOR4Socket/
#                      include/ZORCore/, ...        include/ZOR4SocketQt6/ZORCore/, ...
#   pkg-config         ZOR4Socket.pc                ZOR4SocketQt6.pc
#   qmake              lib/qmake/ZOR4Socket.pri     lib/qmake/ZOR4SocketQt6.pri
# The imported targets (ZOR4Socket::ZOR4Socket, ZOR4Socket::ZORCore, ...) and the
# include lines a host writes (<ZOR4Socket/...>, <ZORCore/...>) are the same in both.
#
# Sets:
#   ZOR4_QT              Qt5 or Qt6, the prefix of Qt's packages and targets
#   ZOR4_NAME_SUFFIX     "" or "Qt6", appended to every installed file name
#   ZOR4_PACKAGE         ZOR4Socket${ZOR4_NAME_SUFFIX}, the CMake and pkg-config name
#   ZOR4_INCLUDE_ROOT    the install folder (relative) that holds the header folders
#   ZOR4_QT_MIN_VERSION  the oldest Qt of that major the tree supports
# and zor4_qt_target_names(target) for the installed names of a library target.

set(ZOR4_QT_MAJOR 5 CACHE STRING "The Qt major version to build against: 5 or 6")
set_property(CACHE ZOR4_QT_MAJOR PROPERTY STRINGS 5 6)
if(NOT ZOR4_QT_MAJOR MATCHES "^[56]$")
    message(FATAL_ERROR "ZOR4_QT_MAJOR must be 5 or 6, not '${ZOR4_QT_MAJOR}'")
endif()

set(ZOR4_QT Qt${ZOR4_QT_MAJOR})
if(ZOR4_QT_MAJOR EQUAL 5)
    set(ZOR4_QT_MIN_VERSION 5.15)
    set(ZOR4_NAME_SUFFIX "")
    set(ZOR4_INCLUDE_ROOT ${CMAKE_INSTALL_INCLUDEDIR})
    # Nothing deprecated by 5.15 may be used: that is what Qt 6 removed.
    set(ZOR4_DISABLE_DEPRECATED_BEFORE 0x050F00)
else()
    set(ZOR4_QT_MIN_VERSION 6.2)
    set(ZOR4_NAME_SUFFIX Qt6)
    set(ZOR4_INCLUDE_ROOT ${CMAKE_INSTALL_INCLUDEDIR}/ZOR4SocketQt6)
    set(ZOR4_DISABLE_DEPRECATED_BEFORE 0x060000)
endif()
set(ZOR4_PACKAGE ZOR4Socket${ZOR4_NAME_SUFFIX})

find_package(${ZOR4_QT} ${ZOR4_QT_MIN_VERSION} REQUIRED COMPONENTS Core Network Widgets)
message(STATUS "ZOR4Socket: building against Qt ${${ZOR4_QT}_VERSION} as ${ZOR4_PACKAGE}")
add_compile_definitions(QT_DISABLE_DEPRECATED_BEFORE=${ZOR4_DISABLE_DEPRECATED_BEFORE})

# The file names carry the suffix; the name a consumer links (the export name) does not.
function(zor4_qt_target_names target)
    set_target_properties(${target} PROPERTIES
        OUTPUT_NAME ${target}${ZOR4_NAME_SUFFIX}
        EXPORT_NAME ${target})
endfunction()
