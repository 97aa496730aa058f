#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the ZOR4Socket developers
"""Doxygen's input filter for the pages: python3 mdfilter.py SOURCE_ROOT PAGE.md

Prints the page as Doxygen should read it, written as it is for GitHub's reader:
- the title gets the page's name as its label (\\ref protocol from a header), each
  other heading the label GitHub gives it, prefixed with the page's name so that
  labels stay unique across pages, and links to those anchors are rewritten alike;
- links to files of the source tree that are not pages of the reference (a scenario,
  a test folder, the project's README) become the file's path as code, so that no link
  of the generated HTML points outside it;
- a code span broken across lines is joined onto one, and one holding a quote or a
  backslash becomes a <tt> element, which Doxygen would otherwise misread.
"""
import os
import re
import sys

LINK = re.compile(r"(?<!!)\[([^\]]+)\]\(([^)\s]+)\)")


# The pages, as cmake/ZOR4Docs.cmake lists them.
def is_page(relative):
    return re.fullmatch(r"docs/[^/]+\.md", relative) or relative == "tools/plk-peer/README.md"


def page_prefix(relative):
    """docs/protocol.md -> protocol, tools/plk-peer/README.md -> plk-peer."""
    name = os.path.splitext(os.path.basename(relative))[0]
    if name == "README":
        name = os.path.basename(os.path.dirname(relative))
    return name.lower()


def slug(heading):
    """The anchor GitHub gives a heading."""
    text = re.sub(r"[`*_]", "", heading.strip()).lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def label_headings(lines, prefix):
    fenced = False
    for i, line in enumerate(lines):
        if line.startswith("```"):
            fenced = not fenced
        elif not fenced:
            m = re.match(r"^(#{1,6})\s+(.*?)\s*$", line)
            if m and "{#" not in line:
                # The page's title labels the page: \ref protocol, \ref plk-peer.
                label = prefix if m.group(1) == "#" else "%s-%s" % (prefix, slug(m.group(2)))
                lines[i] = "%s %s {#%s}" % (m.group(1), m.group(2), label)


def join_code_spans(lines):
    fenced = False
    out = []
    for line in lines:
        if line.startswith("```"):
            fenced = not fenced
        elif not fenced and out and out[-1].count("`") % 2 == 1 and not out[-1].startswith("```"):
            out[-1] = out[-1] + " " + line.lstrip()
            continue
        out.append(line)
    fenced = False
    for i, line in enumerate(out):
        if line.startswith("```"):
            fenced = not fenced
        elif not fenced:
            out[i] = escape_code_spans(line)
    return out


CODE_SPAN = re.compile(r"`([^`]+)`")


def escape_code_spans(line):
    def replace(match):
        code = match.group(1)
        if '"' not in code and "\\" not in code:
            return match.group(0)
        for raw, escaped in (("&", "&amp;"), ("<", "&lt;"), (">", "&gt;"), ('"', "&quot;"),
                             ("\\", "\\\\")):
            code = code.replace(raw, escaped)
        return "<tt>%s</tt>" % code

    return CODE_SPAN.sub(replace, line)


def rewrite(text, page, root):
    here = os.path.dirname(os.path.abspath(page))
    this_page = os.path.relpath(os.path.abspath(page), root).replace(os.sep, "/")

    def replace(match):
        label, target = match.group(1), match.group(2)
        if re.match(r"^[a-z]+:", target):
            return match.group(0)
        file_part, _, anchor = target.partition("#")
        if not file_part:
            return "[%s](#%s-%s)" % (label, page_prefix(this_page), anchor)
        path = os.path.normpath(os.path.join(here, file_part))
        relative = os.path.relpath(path, root).replace(os.sep, "/")
        if is_page(relative):
            if anchor:
                return "[%s](#%s-%s)" % (label, page_prefix(relative), anchor)
            return match.group(0)
        if label.strip("`") == relative or label.strip("`") == os.path.basename(relative):
            return "`%s`" % relative
        return "%s (`%s` in the source tree)" % (label, relative)

    lines = join_code_spans(text.split("\n"))
    label_headings(lines, page_prefix(this_page))
    return LINK.sub(replace, "\n".join(lines))


def main():
    root, page = sys.argv[1], sys.argv[2]
    with open(page, encoding="utf-8") as f:
        text = f.read()
    sys.stdout.write(rewrite(text, page, os.path.abspath(root)))


if __name__ == "__main__":
    main()
