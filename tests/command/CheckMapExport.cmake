# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the ZOR4Socket developers
# ELF: fails unless the shared library defines and exports every listed member of
# the bag's base, QMap<QString, ZORCommandParamValue>. A host compiled against the
# extern declaration calls these out of the library; a missing one would fail its link.
# MinGW: the map's members cannot be exported there, and hosts instantiate them
# themselves (see ZORCommandParamValue.h); the import library must then export the
# bag's and the value's own members, which a host cannot make: among them the value's
# copy, assignment and destruction, which every host's copy of the map calls (Qt 5's
# nodes and Qt 6's std::map alike).
# MSVC (objects compiled by clang-cl, which the DLL is not linked from here): the
# library's objects must carry /EXPORT directives for every listed member but those
# of the nested iterator classes, which MSVC never exports from a class template
# instantiation and hosts define themselves; the other objects of the library must
# neither define the map's members nor import them. A host's object compiled against
# the dllimport declaration must import the map's members it calls and define none.
# Usage: cmake -DNM=<nm> -DLIBRARY=<libZOR4Socket.so or libZOR4Socket.dll.a>
#              [-DMINGW=ON] [-DQT_MAJOR=5|6] -P CheckMapExport.cmake
#        cmake -DMSVC=ON -DREADOBJ=<llvm-readobj> -DNM=<llvm-nm> -DUNDNAME=<llvm-undname>
#              -DOBJECTS=<a.obj|b.obj|...> -DHOST_OBJECT=<host.obj> [-DQT_MAJOR=5|6]
#              -P CheckMapExport.cmake
if(MSVC)
    include(${CMAKE_CURRENT_LIST_DIR}/../msvc/MsvcSymbols.cmake)
elseif(MINGW)
    execute_process(COMMAND ${NM} -C --defined-only ${LIBRARY}
        OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
else()
    execute_process(COMMAND ${NM} -DC --defined-only ${LIBRARY}
        OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
endif()
if(NOT MSVC AND NOT result EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/../ExportedMembers.cmake)

# Fails naming every listed member, after PREFIX, that the symbols lack.
function(require_exported prefix description)
    zor4_require_exported("${symbols}" "${prefix}" "${LIBRARY}" ${ARGN})
    list(LENGTH ARGN count)
    message(STATUS "${count} members of ${description} checked, all exported")
endfunction()

if(MINGW)
    set(exported
        "ZORCommandParam::addParam(QString const&, QString const&)"
        "ZORCommandParam::addParam(QString const&, int)"
        "ZORCommandParam::addParam(QString const&, double)"
        "ZORCommandParam::addParam(QString const&, void*)"
        "ZORCommandParam::addParam(QString const&, long long)"
        "ZORCommandParam::addParam(QString const&, bool)"
        "ZORCommandParam::addParam(QString const&, unsigned int)"
        "ZORCommandParam::addParam(QString const&, long)"
        "ZORCommandParam::addParam(QString const&, unsigned long)"
        "ZORCommandParam::addParam(QString const&, unsigned long long)"
        "ZORCommandParamValue::ZORCommandParamValue(unsigned long long)"
        "ZORCommandParamValue::ZORCommandParamValue(QString const&)"
        "ZORCommandParamValue::ZORCommandParamValue(ZORCommandParamValue const&)"
        "ZORCommandParamValue::operator=(ZORCommandParamValue const&)"
        "ZORCommandParamValue::~ZORCommandParamValue()"
        "ZORCommandParamValue::asString() const"
        "ZORCommandParamValue::operator==(ZORCommandParamValue const&) const")
    require_exported("" "the bag and its value" ${exported})
    string(REGEX MATCHALL "[^\n]*QMap<QString, ZORCommandParamValue>::[^\n]*" map_symbols "${symbols}")
    list(LENGTH map_symbols count)
    message(STATUS "${count} members of the map exported; hosts instantiate it themselves")
    return()
endif()

set(map "QMap<QString, ZORCommandParamValue>")
if(NOT QT_MAJOR EQUAL 6)
set(members
    "QMap()"
    "QMap(${map} const&)"
    "QMap(${map}&&)"
    "QMap(std::map<QString, ZORCommandParamValue"
    "QMap(std::initializer_list<std::pair<QString, ZORCommandParamValue> >)"
    "~QMap()"
    "operator=(${map} const&)"
    "operator==(${map} const&) const"
    "operator!=(${map} const&) const"
    "operator[](QString const&)"
    "operator[](QString const&) const"
    "toStdMap() const"
    "key(ZORCommandParamValue const&, QString const&) const"
    "keys(ZORCommandParamValue const&) const"
    "keys() const"
    "values() const"
    "values(QString const&) const"
    "uniqueKeys() const"
    "insert(QString const&, ZORCommandParamValue const&)"
    "insertMulti(QString const&, ZORCommandParamValue const&)"
    "unite(${map} const&)"
    "take(QString const&)"
    "remove(QString const&)"
    "erase(${map}::iterator)"
    "value(QString const&, ZORCommandParamValue const&) const"
    "lowerBound(QString const&) const"
    "upperBound(QString const&)"
    "equal_range(QString const&) const"
    "setSharable(bool)"
    "isSharedWith(${map} const&) const"
    "detach()"
    "swap(${map}&)"
    "iterator::operator++()"
    "const_iterator::value() const"
    "key_iterator::operator*() const")
else()
# Qt 6's QMap wraps a shared std::map. Its constructors, destructor and assignments
# are defaulted, and == and != are hidden friends: a host's compiler defines those
# itself, even against the extern declaration. insertMulti, unite, values(key),
# uniqueKeys and setSharable are gone; insert(map) and erase(const_iterator) took
# the place of unite and erase(iterator).
set(members
    "QMap(std::map<QString, ZORCommandParamValue"
    "QMap(std::initializer_list<std::pair<QString, ZORCommandParamValue> >)"
    "operator[](QString const&)"
    "operator[](QString const&) const"
    "toStdMap() const &"
    "toStdMap() &&"
    "key(ZORCommandParamValue const&, QString const&) const"
    "keys(ZORCommandParamValue const&) const"
    "keys() const"
    "values() const"
    "insert(QString const&, ZORCommandParamValue const&)"
    "insert(${map} const&)"
    "take(QString const&)"
    "remove(QString const&)"
    "erase(${map}::const_iterator)"
    "value(QString const&, ZORCommandParamValue const&) const"
    "lowerBound(QString const&) const"
    "upperBound(QString const&)"
    "equal_range(QString const&) const"
    "isSharedWith(${map} const&) const"
    "detach()"
    "swap(${map}&)"
    "iterator::operator++()"
    "const_iterator::value() const"
    "key_iterator::operator*() const")
endif()
if(NOT MSVC)
    require_exported("${map}::" "${map}" ${members})
    return()
endif()

set(map_class "?$QMap@VQString@@VZORCommandParamValue@@@@")
# Qt 6's QMap declares no default, copy or move constructor, destructor or assignment:
# they are implicit, defined wherever they are used, which an extern template
# declaration does not prevent; every object that copies a bag defines (and, for the
# exported bag, exports) them. Qt 5's are declared, and covered by the declaration.
set(implicit_members "^$")
if(QT_MAJOR EQUAL 6)
    set(implicit_members "^\\?\\?[014]\\?\\$QMap@VQString@@VZORCommandParamValue@@@@QEAA(@XZ|@AEBV0@@Z|@\\$\\$QEAV0@@Z|AEAV0@AEBV0@@Z|AEAV0@\\$\\$QEAV0@@Z)$")
endif()
string(REPLACE "|" ";" OBJECTS "${OBJECTS}")
set(exported "")
set(exporting_objects "")
set(misplaced "")
foreach(object IN LISTS OBJECTS)
    zor4_msvc_exports(names ${object})
    zor4_msvc_direct_members(names "${map_class}" ${names})
    list(FILTER names EXCLUDE REGEX "${implicit_members}")
    if(names)
        list(APPEND exported ${names})
        get_filename_component(name ${object} NAME)
        list(APPEND exporting_objects ${name})
        continue()
    endif()
    zor4_msvc_object_symbols(obj ${object})
    zor4_msvc_direct_members(defined "${map_class}" ${obj_DEFINED})
    zor4_msvc_direct_members(imported "${map_class}" ${obj_IMPORTED})
    list(FILTER defined EXCLUDE REGEX "${implicit_members}")
    list(FILTER imported EXCLUDE REGEX "${implicit_members}")
    if(defined OR imported)
        get_filename_component(name ${object} NAME)
        list(APPEND misplaced "${name}")
    endif()
endforeach()
if(NOT exported)
    message(FATAL_ERROR "no object of the library exports a member of ${map} (dllexport on its explicit instantiation?)")
endif()
list(LENGTH exporting_objects count)
if(NOT count EQUAL 1)
    list(JOIN exporting_objects "\n  " text)
    message(FATAL_ERROR "${map} is exported from ${count} objects, not one (does the library see its extern template declaration?):\n  ${text}")
endif()
if(misplaced)
    list(JOIN misplaced "\n  " text)
    message(FATAL_ERROR "library objects that define or import members of ${map} themselves:\n  ${text}")
endif()
list(LENGTH exported count)
message(STATUS "${count} members of ${map} exported from ${exporting_objects}")

# The nested classes' members are the host's own to define.
set(direct "")
set(nested "")
foreach(member IN LISTS members)
    if(member MATCHES "^[A-Za-z_]*iterator::")
        list(APPEND nested "${member}")
    else()
        list(APPEND direct "${member}")
    endif()
endforeach()
zor4_msvc_demangle(symbols ${exported})
set(LIBRARY "the library's objects")
require_exported("${map}::" "${map}" ${direct})
list(JOIN nested ", " text)
message(STATUS "not exported, as MSVC does for nested classes; hosts define them: ${text}")

# The host: every direct member it calls comes through __imp_, none is its own.
zor4_msvc_check_host(${HOST_OBJECT} "${map_class}" "${map}")
