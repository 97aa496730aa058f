# cmake -DDOXYGEN=... -DDOXYFILE=... -DWARN_LOG=... -DQHELPGENERATOR=... -DQHP=... -DQCH=...
#       -P ZOR4RunDoxygen.cmake
# Runs Doxygen and fails, printing every warning, when it warned at all; then makes the
# Qt help file from Doxygen's project file.
file(REMOVE ${WARN_LOG})
execute_process(COMMAND ${DOXYGEN} ${DOXYFILE} RESULT_VARIABLE rc)
set(warnings "")
if(EXISTS ${WARN_LOG})
    file(READ ${WARN_LOG} warnings)
endif()
if(NOT rc EQUAL 0 OR NOT warnings STREQUAL "")
    message(FATAL_ERROR "Doxygen failed (exit ${rc}): the public API must be documented "
                        "without warnings:\n${warnings}")
endif()

# Doxygen names a class's keyword "Class_", where Qt Creator's F1 looks for "Class",
# and adds a filter attribute "doxygen" that Qt's own files do not carry.
file(READ ${QHP} project)
string(REGEX REPLACE "(<keyword name=\"[^\"]*\" id=\"[^\"]*)_\" ref=\"([^\"#]*)\""
       "\\1\" ref=\"\\2\"" project "${project}")
string(REPLACE "<filterAttribute>doxygen</filterAttribute>\n" "" project "${project}")
file(WRITE ${QHP} "${project}")
execute_process(COMMAND ${QHELPGENERATOR} ${QHP} -o ${QCH} RESULT_VARIABLE rc
                OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT EXISTS ${QCH})
    message(FATAL_ERROR "qhelpgenerator failed (exit ${rc}):\n${out}")
endif()
