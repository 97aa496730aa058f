# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the ZOR4Socket developers
# The API reference (ZOR4_BUILD_DOCS): Doxygen over the installed public headers and
# the guides, HTML and a Qt help file, installed under share/doc/ZOR4Socket.
#
# Sets ZOR4_DOCS_OUTPUT_DIR (html/ and the .qch), ZOR4_DOCS_QCH (the .qch's name) and
# ZOR4_DOCS_DOXYFILE, and adds the target zor4_docs, built by default. Any Doxygen
# warning fails it: an undocumented or wrongly documented public member.

find_package(Doxygen 1.9 REQUIRED)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_program(ZOR4_QHELPGENERATOR NAMES qhelpgenerator
             PATHS /usr/lib/qt5/bin /usr/lib/qt6/libexec /usr/lib/qt6/bin
             NO_DEFAULT_PATH)
find_program(ZOR4_QHELPGENERATOR NAMES qhelpgenerator qhelpgenerator-qt5)
if(NOT ZOR4_QHELPGENERATOR)
    message(FATAL_ERROR "ZOR4_BUILD_DOCS needs qhelpgenerator (Debian: qhelpgenerator-qt5)")
endif()

set(ZOR4_DOCS_OUTPUT_DIR ${CMAKE_BINARY_DIR}/docs CACHE PATH
    "Where the API reference is generated: html/ and the .qch")
set(ZOR4_SOURCE_ROOT ${CMAKE_SOURCE_DIR})
# Each Qt major's file has its own name and namespace, so that Qt Creator can hold both.
set(ZOR4_DOCS_QCH ${ZOR4_PACKAGE}.qch)
string(TOLOWER ${ZOR4_PACKAGE} package_lower)
string(REPLACE "." "" version_digits ${PROJECT_VERSION})
set(ZOR4_DOCS_QHP_NAMESPACE org.zor4socket.${package_lower}.${version_digits})
set(ZOR4_DOCS_QHP_FOLDER ${package_lower}-${PROJECT_VERSION})
if(ZOR4_QT_MAJOR EQUAL 5)
    set(ZOR4_DOCS_FILTER_NAME "ZOR4Socket ${PROJECT_VERSION}")
else()
    set(ZOR4_DOCS_FILTER_NAME "ZOR4Socket ${PROJECT_VERSION} for Qt ${ZOR4_QT_MAJOR}")
endif()
set(ZOR4_DOCS_FILTER_ATTRS "${package_lower} ${PROJECT_VERSION}")

# The pages: the reference's own main page, the guides and the simulator's README.
set(docs_dir ${CMAKE_SOURCE_DIR}/docs)
set(ZOR4_DOCS_MAINPAGE ${docs_dir}/reference/mainpage.md)
file(GLOB guides ${docs_dir}/*.md)
list(SORT guides)
set(ZOR4_DOCS_PAGES ${ZOR4_DOCS_MAINPAGE} ${guides} ${CMAKE_SOURCE_DIR}/tools/plk-peer/README.md)

get_property(public_headers GLOBAL PROPERTY ZOR4_PUBLIC_HEADERS)
set(ZOR4_DOCS_HEADERS ${public_headers})
list(JOIN ZOR4_DOCS_PAGES " \\\n    " pages_text)
list(JOIN public_headers " \\\n    " headers_text)
set(ZOR4_DOCS_INPUT "${pages_text} \\\n    ${headers_text}")
set(ZOR4_DOCS_WARN_LOG ${CMAKE_CURRENT_BINARY_DIR}/docs-warnings.log)
set(ZOR4_DOCS_DOXYFILE ${CMAKE_CURRENT_BINARY_DIR}/Doxyfile)
configure_file(${docs_dir}/reference/Doxyfile.in ${ZOR4_DOCS_DOXYFILE} @ONLY)

set(qch ${ZOR4_DOCS_OUTPUT_DIR}/${ZOR4_DOCS_QCH})
add_custom_command(OUTPUT ${qch}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${ZOR4_DOCS_OUTPUT_DIR}/html ${qch}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ZOR4_DOCS_OUTPUT_DIR}
    COMMAND ${CMAKE_COMMAND} -DDOXYGEN=${DOXYGEN_EXECUTABLE} -DDOXYFILE=${ZOR4_DOCS_DOXYFILE}
            -DWARN_LOG=${ZOR4_DOCS_WARN_LOG} -DQHELPGENERATOR=${ZOR4_QHELPGENERATOR}
            -DPYTHON=${Python3_EXECUTABLE} -DMENDQHP=${docs_dir}/reference/mendqhp.py
            -DQHP=${ZOR4_DOCS_OUTPUT_DIR}/html/index.qhp -DQCH=${qch}
            -P ${CMAKE_SOURCE_DIR}/cmake/ZOR4RunDoxygen.cmake
    DEPENDS ${public_headers} ${ZOR4_DOCS_PAGES} ${ZOR4_DOCS_DOXYFILE}
            ${docs_dir}/reference/mdfilter.py ${docs_dir}/reference/mendqhp.py
            ${CMAKE_SOURCE_DIR}/cmake/ZOR4RunDoxygen.cmake
    COMMENT "API reference: Doxygen and qhelpgenerator"
    VERBATIM)
add_custom_target(zor4_docs ALL DEPENDS ${qch})

# One html/ for both Qt majors: the pages are the same. The help project is built in.
install(DIRECTORY ${ZOR4_DOCS_OUTPUT_DIR}/html
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/ZOR4Socket COMPONENT docs
        PATTERN index.qhp EXCLUDE)
install(FILES ${qch} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/ZOR4Socket COMPONENT docs)
