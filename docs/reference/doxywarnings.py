#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the ZOR4Socket developers
"""The Doxygen warnings that count. Doxygen would have every destructor, copy and move
member documented, and such a comment can only restate the C++ ("Destroys the
message."); so an undocumented destructor, copy or move constructor, or copy or move
assignment is accepted here, and every other warning counts.

Usage: doxywarnings.py LOG    prints the warnings that count; exits 1 if there are any
"""
import re
import sys

UNDOCUMENTED = re.compile(
    r"Member (?P<member>.+?) \((?:function|friend)\) of (?:class|struct) (?P<cls>[\w:]+) "
    r"is not documented\.")


def special_member(member, cls):
    name = cls.split("::")[-1]
    member = re.sub(r"\s*(=\s*(default|delete)|override|noexcept|final)\s*", "", member).strip()
    if member == "~%s()" % name:
        return True
    own = r"(const\s+)?%s\s*&&?\s*\w*" % re.escape(name)
    return bool(re.fullmatch(r"(%s|operator=)\(%s\)" % (re.escape(name), own), member))


def warnings_that_count(text):
    """Doxygen's log as entries (an entry starts with "file:line:"), less the accepted."""
    entries = re.split(r"\n(?=\S[^\n]*:\d+: )", text.strip()) if text.strip() else []
    kept = []
    for entry in entries:
        flat = " ".join(entry.split())
        match = UNDOCUMENTED.search(flat)
        if match and special_member(match.group("member"), match.group("cls")):
            continue
        kept.append(entry)
    return kept


if __name__ == "__main__":
    with open(sys.argv[1], encoding="utf-8") as f:
        kept = warnings_that_count(f.read())
    for entry in kept:
        print(entry)
    sys.exit(1 if kept else 0)
