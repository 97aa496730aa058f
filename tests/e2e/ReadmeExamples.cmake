# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the ZOR4Socket developers
# Writes the host examples of the README and of the link's page, as they stand there,
# into one file for readme-host.cpp to include: the ```cpp block after each marker
# comment below, looked for in both documents.
#   cmake -DREADME=README.md -DPAGE=docs/link-life.md -DOUT=readme_examples.inc -P ReadmeExamples.cmake
file(READ "${README}" readme)
file(READ "${PAGE}" page)
set(text "${readme}\n${page}")
set(out "// Generated from ${README} and ${PAGE}: edit those, not this file.\n")
foreach(marker "<!-- host example:" "<!-- reconnect example:")
    string(FIND "${text}" "${marker}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "neither ${README} nor ${PAGE} has a \"${marker}\" comment")
    endif()
    string(SUBSTRING "${text}" ${at} -1 rest)
    string(FIND "${rest}" "```cpp\n" open)
    if(open EQUAL -1)
        message(FATAL_ERROR "no ```cpp block after \"${marker}\" ")
    endif()
    math(EXPR open "${open} + 7")
    string(SUBSTRING "${rest}" ${open} -1 rest)
    string(FIND "${rest}" "```" close)
    string(SUBSTRING "${rest}" 0 ${close} code)
    string(APPEND out "\n// ${marker} -->\n${code}")
endforeach()
file(CONFIGURE OUTPUT "${OUT}" CONTENT "${out}" @ONLY)
