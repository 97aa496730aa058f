#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the ZOR4Socket developers
"""Mends Doxygen's Qt help project in place: python3 mendqhp.py index.qhp

Doxygen names its keywords unlike Qt's own help files, where Qt Creator's F1 looks:
- a class is "Class_" there, "Class" here;
- a member is "Class::member_a<anchor hash>" with its signature as the name, here
  "Class::member" with the member's name, one keyword per overload as Qt has;
- what is declared at file scope (the enumerations, their values) is scoped by its
  header, "EnPLKMsgErrorCode.h::Successful", here by nothing, "Successful".
And the section's filter attributes are the project's own, without the "doxygen"
that Doxygen adds.
"""
import re
import sys

KEYWORD = re.compile(r'<keyword name="([^"]*)" id="([^"]*)" ref="([^"]*)"/>')


def mend_keyword(match):
    name, identifier, ref = match.groups()
    if "#" not in ref:
        identifier = re.sub(r"_$", "", identifier)
    else:
        identifier = re.sub(r"_a[0-9a-f]{32,}$", "", identifier)
        identifier = re.sub(r"^[^:]*\.h::", "", identifier)
        name = identifier.rsplit("::", 1)[-1]
    return '<keyword name="%s" id="%s" ref="%s"/>' % (name, identifier, ref)


def main():
    path = sys.argv[1]
    with open(path, encoding="utf-8") as f:
        project = f.read()
    project = KEYWORD.sub(mend_keyword, project)
    project = project.replace("<filterAttribute>doxygen</filterAttribute>\n", "")
    with open(path, "w", encoding="utf-8") as f:
        f.write(project)


if __name__ == "__main__":
    main()
