#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the ZOR4Socket developers
"""Checks of an unpacked release package that no build of a host would notice.

    check_package.py links ROOT
        every relative link of the packaged documents (Markdown and HTML) names a
        file or folder inside ROOT;
    check_package.py symbols ROOT SYMBOLS_ROOT OBJCOPY
        every binary of ROOT carries no debug information of its own and a debug link
        whose file is in SYMBOLS_ROOT (the unpacked symbols archive), with the
        checksum the link records and, for ELF, the binary's build id; that file
        holds the debug information;
    check_package.py hardening ROOT OBJDUMP
        ELF: full RELRO in every binary, position-independent programs, a stack
        protector in the programs and the main library, fortified calls in the
        programs; PE: ASLR (high entropy) and DEP in every DLL and program.
Each prints what it found wrong, and exits 1 when anything was.
"""

import os
import re
import subprocess
import sys
import tempfile
import zlib

SCHEME = re.compile(r"^[A-Za-z][A-Za-z0-9+.-]*:")


def markdown_links(text):
    """Link targets outside code: inline links and images, reference definitions, HTML."""
    links, fenced = [], False
    for line in text.splitlines():
        if re.match(r"^ *(```|~~~)", line):
            fenced = not fenced
            continue
        if fenced:
            continue
        line = re.sub(r"`[^`]*`", "", line)
        links += re.findall(r"\]\(<?([^)\s>]+)", line)
        links += re.findall(r"^ *\[[^\]]+\]: *<?(\S+?)>?(?:\s|$)", line)
        links += re.findall(r"(?:href|src)=\"([^\"]*)\"", line)
    return links


def html_links(text):
    return re.findall(r"(?:href|src)=\"([^\"]*)\"", text)


def check_links(root):
    root = os.path.realpath(root)
    dead, documents = [], 0
    for dirpath, _, files in os.walk(root):
        for name in sorted(files):
            if not name.endswith((".md", ".html")):
                continue
            documents += 1
            path = os.path.join(dirpath, name)
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
            links = markdown_links(text) if name.endswith(".md") else html_links(text)
            for link in links:
                target = re.sub(r"[#?].*$", "", link)
                if not target or SCHEME.match(target) or target.startswith("/"):
                    continue
                resolved = os.path.realpath(os.path.join(dirpath, target))
                inside = resolved == root or resolved.startswith(root + os.sep)
                if not inside or not os.path.exists(resolved):
                    dead.append(f"{os.path.relpath(path, root)}: {link}")
    for entry in dead:
        print(f"dead link: {entry}")
    print(f"{documents} documents, {len(dead)} dead links")
    return not dead and documents > 0


def binaries(root):
    """The ELF and PE files of a folder, without following links."""
    found = []
    for dirpath, _, files in os.walk(root):
        for name in sorted(files):
            path = os.path.join(dirpath, name)
            if os.path.islink(path):
                continue
            with open(path, "rb") as f:
                magic = f.read(4)
            if magic == b"\x7fELF":
                found.append((path, "elf"))
            elif magic[:2] == b"MZ":
                found.append((path, "pe"))
    return found


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def section_names(objdump, path):
    return set(re.findall(r"^\s*\d+\s+(\S+)", run(objdump, "-h", path), re.M))


def build_id(path):
    match = re.search(r"Build ID: ([0-9a-f]+)", run("readelf", "-n", path))
    return match.group(1) if match else None


def check_symbols(root, symbols_root, objcopy):
    objdump = re.sub(r"objcopy$", "objdump", objcopy)
    problems, count = [], 0
    for path, kind in binaries(root):
        rel = os.path.relpath(path, root)
        count += 1
        if ".debug_info" in section_names(objdump, path):
            problems.append(f"{rel}: still holds its debug information")
        with tempfile.TemporaryDirectory() as scratch:
            dumped = os.path.join(scratch, "link")
            try:
                run(objcopy, "--dump-section", f".gnu_debuglink={dumped}", path, os.path.join(scratch, "copy"))
            except subprocess.CalledProcessError:
                problems.append(f"{rel}: no debug link")
                continue
            with open(dumped, "rb") as f:
                link = f.read()
        name = link.split(b"\0", 1)[0].decode()
        crc = int.from_bytes(link[-4:], "little")
        debug = os.path.join(symbols_root, os.path.dirname(rel), ".debug", name)
        if not os.path.isfile(debug):
            problems.append(f"{rel}: its debug file {os.path.relpath(debug, symbols_root)} is not in the symbols archive")
            continue
        with open(debug, "rb") as f:
            if zlib.crc32(f.read()) != crc:
                problems.append(f"{rel}: the checksum of {name} differs from the link's")
        if ".debug_info" not in section_names(objdump, debug):
            problems.append(f"{rel}: {name} holds no debug information")
        if kind == "elf" and build_id(path) != build_id(debug):
            problems.append(f"{rel}: the build ids of the binary and of {name} differ")
    for problem in problems:
        print(problem)
    print(f"{count} binaries, {len(problems)} problems")
    return not problems and count > 0


def check_hardening(root, objdump):
    problems, count = [], 0
    for path, kind in binaries(root):
        rel = os.path.relpath(path, root)
        name = os.path.basename(path)
        count += 1
        if kind == "pe":
            headers = run(objdump, "-p", path)
            for flag in ("HIGH_ENTROPY_VA", "DYNAMIC_BASE", "NX_COMPAT"):
                if flag not in headers:
                    problems.append(f"{rel}: no {flag}")
            continue
        program = rel.startswith("bin" + os.sep)
        if "GNU_RELRO" not in run("readelf", "-lW", path):
            problems.append(f"{rel}: no RELRO")
        if "BIND_NOW" not in run("readelf", "-dW", path):
            problems.append(f"{rel}: not bound at load (-z now)")
        if program and "DYN" not in run("readelf", "-hW", path).split("Type:")[1].split("\n")[0]:
            problems.append(f"{rel}: not position-independent")
        imports = run("readelf", "--dyn-syms", "-W", path)
        if (program or name.startswith("libZOR4Socket")) and "__stack_chk_fail" not in imports:
            problems.append(f"{rel}: no stack protector")
        if program and not re.search(r"__\w+_chk\b", imports.replace("__stack_chk_fail", "")):
            problems.append(f"{rel}: no fortified calls (_FORTIFY_SOURCE)")
    for problem in problems:
        print(problem)
    print(f"{count} binaries, {len(problems)} problems")
    return not problems and count > 0


def main():
    checks = {"links": (check_links, 1), "symbols": (check_symbols, 3),
              "hardening": (check_hardening, 2)}
    if len(sys.argv) < 2 or sys.argv[1] not in checks or len(sys.argv) != 2 + checks[sys.argv[1]][1]:
        sys.exit(__doc__)
    check, _ = checks[sys.argv[1]]
    sys.exit(0 if check(*sys.argv[2:]) else 1)


if __name__ == "__main__":
    main()
