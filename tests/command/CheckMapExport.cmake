# ELF: fails unless the shared library defines and exports every listed member of
# the bag's base, QMap<QString, ZORCommandParamValue>. A host compiled against the
# extern declaration calls these out of the library; a missing one would fail its link.
# MinGW: the map's members cannot be exported there, and hosts instantiate them
# themselves (see ZORCommandParamValue.h); the import library must then export the
# bag's and the value's own members, which a host cannot make.
# Usage: cmake -DNM=<nm> -DLIBRARY=<libZOR4Socket.so or libZOR4Socket.dll.a>
#              [-DMINGW=ON] [-DQT_MAJOR=5|6] -P CheckMapExport.cmake
if(MINGW)
    execute_process(COMMAND ${NM} -C --defined-only ${LIBRARY}
        OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
else()
    execute_process(COMMAND ${NM} -DC --defined-only ${LIBRARY}
        OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
endif()
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()

# Fails naming every listed member, after PREFIX, that the symbols lack.
function(require_exported prefix description)
    set(missing "")
    foreach(member IN LISTS ARGN)
        string(FIND "${symbols}" "${prefix}${member}" at)
        if(at EQUAL -1)
            list(APPEND missing "${member}")
        endif()
    endforeach()
    if(missing)
        list(JOIN missing "\n  " text)
        message(FATAL_ERROR "not exported from ${LIBRARY}:\n  ${text}")
    endif()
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
        "ZORCommandParamValue::asString() const"
        "ZORCommandParamValue::operator==(ZORCommandParamValue const&) const")
    require_exported("" "the bag and its value" ${exported})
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
require_exported("${map}::" "${map}" ${members})
