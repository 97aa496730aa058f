#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the ZOR4Socket developers
"""Checks the relative links of the tree's Markdown documents: each names a file or
folder that exists, and each #anchor a heading (or an explicit anchor) of the page it
points into. Links to other sites are not followed.

Usage: check_links.py ROOT              check every *.md under ROOT but build folders
       check_links.py --self-test ROOT  plant a dead link and a missing anchor in a
                                        copy of ROOT's documents and expect both found
"""
import os
import re
import shutil
import sys
import tempfile

LINK = re.compile(r'!?\[(?:[^\]\\]|\\.)*\]\(([^)\s]+)(?:\s+"[^"]*")?\)')
FENCE = re.compile(r'^\s*(```|~~~)')
INLINE_CODE = re.compile(r'`[^`]*`')
HEADING = re.compile(r'^(#{1,6})\s+(.*?)\s*#*\s*$')
EXPLICIT = re.compile(r'\{#([\w.-]+)\}|<a\s+(?:id|name)="([^"]+)"')
SKIPPED_DIRS = {'.git', 'build', 'node_modules', '.cache'}


def slug(heading):
    """The anchor that GitHub and Doxygen's Markdown give a heading."""
    text = EXPLICIT.sub('', heading)
    text = re.sub(r'`|\*\*|__', '', text)
    text = re.sub(r'\[([^\]]*)\]\([^)]*\)', r'\1', text)
    text = text.strip().lower()
    text = re.sub(r'[^\w\- ]', '', text)
    return text.replace(' ', '-')


def lines_outside_code(path):
    fenced = False
    with open(path, encoding='utf-8') as f:
        for number, line in enumerate(f, 1):
            if FENCE.match(line):
                fenced = not fenced
                continue
            if not fenced:
                yield number, line


def anchors_of(path, cache={}):
    if path not in cache:
        found = set()
        seen = {}
        for _, line in lines_outside_code(path):
            for match in EXPLICIT.finditer(line):
                found.add(match.group(1) or match.group(2))
            heading = HEADING.match(line)
            if heading:
                base = slug(heading.group(2))
                # A repeated heading gets -1, -2, ... as on GitHub.
                count = seen.get(base, 0)
                seen[base] = count + 1
                found.add(base if count == 0 else '%s-%d' % (base, count))
        cache[path] = found
    return cache[path]


def documents(root):
    for folder, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if d not in SKIPPED_DIRS and not d.startswith('build-')]
        for name in sorted(files):
            if name.endswith('.md'):
                yield os.path.join(folder, name)


def faults_of(path, root):
    faults = []
    for number, line in lines_outside_code(path):
        for match in LINK.finditer(INLINE_CODE.sub('', line)):
            target = match.group(1)
            if re.match(r'^[a-zA-Z][a-zA-Z0-9+.-]*:', target):
                continue  # another site, or mailto:
            where = '%s:%d' % (os.path.relpath(path, root), number)
            file_part, _, anchor = target.partition('#')
            resolved = os.path.normpath(os.path.join(os.path.dirname(path), file_part)) \
                if file_part else path
            if not os.path.exists(resolved):
                faults.append('%s: %s: no such file' % (where, target))
                continue
            if anchor and resolved.endswith('.md') and anchor not in anchors_of(resolved):
                faults.append('%s: %s: no such anchor in %s'
                              % (where, target, os.path.relpath(resolved, root)))
    return faults


def check(root):
    faults = []
    for path in documents(root):
        faults.extend(faults_of(path, root))
    return faults


def self_test(root):
    scratch = tempfile.mkdtemp(prefix='zor4-links-')
    try:
        copy = os.path.join(scratch, 'tree')
        shutil.copytree(root, copy, ignore=shutil.ignore_patterns(*SKIPPED_DIRS, 'build-*'))
        with open(os.path.join(copy, 'README.md'), 'a', encoding='utf-8') as f:
            f.write('\n[planted dead link](docs/no-such-page.md)\n'
                    '[planted missing anchor](docs/protocol.md#no-such-section)\n')
        faults = check(copy)
        dead = any('no-such-page.md: no such file' in fault for fault in faults)
        anchor = any('#no-such-section: no such anchor' in fault for fault in faults)
        for fault in faults:
            print(fault)
        if not (dead and anchor):
            print('the planted dead link or missing anchor was not found')
            return 1
        print('the planted dead link and missing anchor were both found')
        return 0
    finally:
        shutil.rmtree(scratch)


def main(argv):
    if len(argv) == 3 and argv[1] == '--self-test':
        return self_test(os.path.abspath(argv[2]))
    if len(argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    root = os.path.abspath(argv[1])
    faults = check(root)
    for fault in faults:
        print(fault)
    if faults:
        print('%d dead links' % len(faults))
        return 1
    print('every relative link and anchor of the documents resolves')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
