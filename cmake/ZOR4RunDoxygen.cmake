# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the ZOR4Socket developers
# cmake -DDOXYGEN=... -DDOXYFILE=... -DWARN_LOG=... -DPYTHON=... -DMENDQHP=...
#       -DQHELPGENERATOR=... -DQHP=... -DQCH=... -P ZOR4RunDoxygen.cmake
# Runs Doxygen and fails, printing the warnings, when it warned of anything but an
# undocumented destructor, copy or move member (docs/reference/doxywarnings.py says
# why); then makes the Qt help file from Doxygen's project file.
file(REMOVE ${WARN_LOG})
execute_process(COMMAND ${DOXYGEN} ${DOXYFILE} RESULT_VARIABLE rc)
set(warnings "")
if(EXISTS ${WARN_LOG})
    get_filename_component(reference_dir ${MENDQHP} DIRECTORY)
    execute_process(COMMAND ${PYTHON} ${reference_dir}/doxywarnings.py ${WARN_LOG}
                    OUTPUT_VARIABLE warnings)
endif()
if(NOT rc EQUAL 0 OR NOT warnings STREQUAL "")
    message(FATAL_ERROR "Doxygen failed (exit ${rc}): the public API must be documented "
                        "without warnings:\n${warnings}")
endif()

# Keywords named as Qt's own help files name theirs, for Qt Creator's F1.
execute_process(COMMAND ${PYTHON} ${MENDQHP} ${QHP} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "mending ${QHP} failed")
endif()
# A fixed hash seed: qhelpgenerator writes its rows in hash order, which otherwise
# changes from run to run, and with it the file's bytes.
execute_process(COMMAND ${CMAKE_COMMAND} -E env QT_HASH_SEED=0
        ${QHELPGENERATOR} ${QHP} -o ${QCH} RESULT_VARIABLE rc
                OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT EXISTS ${QCH})
    message(FATAL_ERROR "qhelpgenerator failed (exit ${rc}):\n${out}")
endif()
