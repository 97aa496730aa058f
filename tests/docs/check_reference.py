#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the ZOR4Socket developers
"""Checks of the generated API reference; each subcommand prints what is wrong and
exits 1 when anything is.

  check_reference.py qch QCH HEADER...         keywords of the Qt help file
  check_reference.py html HTML_DIR HEADER...   a page per class, no dangling link
  check_reference.py collection QCH QHELPGENERATOR WORK_DIR
                                               the file registers in a help collection
  check_reference.py planted DOXYGEN DOXYFILE WORK_DIR
                                               Doxygen's settings fail on what is
                                               undocumented or wrongly documented
"""
import html.parser
import os
import re
import sqlite3
import subprocess
import sys
import urllib.parse
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "docs", "reference"))
import doxywarnings  # noqa: E402  (the same judgement of Doxygen's warnings as the build's)

import public_api

# The classes whose every public member function must be found by F1.
FULLY_INDEXED = ["ZORPLKChatClient", "PLKMessageAcceptor", "ZORCommandMgr",
                 "ZORCommandParam", "ZORCommandParamValue"]

problems = []


def problem(text):
    problems.append(text)
    print("FAIL: " + text)


def finish(what):
    if problems:
        print("%s: %d problems" % (what, len(problems)))
        sys.exit(1)
    print("%s: ok" % what)


def exported_classes(headers):
    return sorted(c for c, cls in public_api.read(headers).items() if cls.exported)


def qch_file_data(db, file_id):
    """A page's HTML: qCompress'd, a 4-byte big-endian length before zlib's stream."""
    row = db.execute("SELECT Data FROM FileDataTable WHERE Id = ?", (file_id,)).fetchone()
    return zlib.decompress(bytes(row[0])[4:]).decode("utf-8") if row else None


def anchors_of(page):
    return set(re.findall(r'\b(?:id|name)="([^"]+)"', page))


def check_qch(qch, headers):
    db = sqlite3.connect("file:%s?mode=ro" % qch, uri=True)
    namespace = db.execute("SELECT Name FROM NamespaceTable").fetchall()
    folders = db.execute("SELECT Name FROM FolderTable").fetchall()
    version = os.environ.get("ZOR4_VERSION", "")
    digits = version.replace(".", "")
    if len(namespace) != 1 or not namespace[0][0].endswith("." + digits):
        problem("namespace %s does not end with the version %s" % (namespace, digits))
    if len(folders) != 1 or not folders[0][0].endswith("-" + version):
        problem("virtual folder %s does not carry the version %s" % (folders, version))
    # As Qt's own files: one custom filter named after the product and its version,
    # whose attributes (product, version) are those of every page and keyword.
    filters = db.execute(
        "SELECT n.Name, a.Name FROM FilterTable f JOIN FilterNameTable n ON n.Id = f.NameId "
        "JOIN FilterAttributeTable a ON a.Id = f.FilterAttributeId").fetchall()
    filter_names = {n for n, _ in filters}
    filter_attrs = {a for _, a in filters}
    all_attrs = {a for a, in db.execute("SELECT Name FROM FilterAttributeTable")}
    if len(filter_names) != 1 or not next(iter(filter_names), "").endswith(version) \
            and "%s for Qt" % version not in next(iter(filter_names), ""):
        problem("custom filter names %s should be one, with the version" % filter_names)
    if version not in filter_attrs or len(filter_attrs) != 2 or all_attrs != filter_attrs:
        problem("filter attributes %s (all: %s) should be the product and %s"
                % (filter_attrs, all_attrs, version))
    unfiltered = db.execute(
        "SELECT COUNT(*) FROM IndexTable i WHERE (SELECT COUNT(*) FROM IndexFilterTable f "
        "WHERE f.IndexId = i.Id) != ?", (len(filter_attrs),)).fetchone()[0]
    if unfiltered:
        problem("%d keywords do not carry the filter attributes" % unfiltered)

    keywords = {}
    for name, identifier, file_id, anchor in db.execute(
            "SELECT Name, Identifier, FileId, Anchor FROM IndexTable"):
        keywords.setdefault(identifier, []).append((name, file_id, anchor))

    classes = public_api.read(headers)
    wanted = [c for c, cls in classes.items() if cls.exported]
    for name in FULLY_INDEXED:
        if name not in classes:
            problem("class %s not found in the headers" % name)
            continue
        wanted += ["%s::%s" % (name, f) for access, f in classes[name].functions
                   if access in ("public", "signal")]
    for identifier in sorted(set(wanted)):
        if identifier not in keywords:
            problem("no keyword %s" % identifier)

    pages = {}
    for identifier, entries in sorted(keywords.items()):
        for name, file_id, anchor in entries:
            if file_id not in pages:
                pages[file_id] = qch_file_data(db, file_id)
            page = pages[file_id]
            if page is None:
                problem("keyword %s: its page (file %s) is not in the file" % (identifier, file_id))
            elif anchor and anchor not in anchors_of(page):
                problem("keyword %s: anchor %s is not on its page" % (identifier, anchor))
    print("%d keywords in the file; %d names wanted (the exported classes, and the public "
          "members of %s) found" % (sum(map(len, keywords.values())), len(set(wanted)),
                                    ", ".join(FULLY_INDEXED)))
    finish("qch")


class Links(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.links = []
        self.anchors = set()

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        for key in ("id", "name"):
            if attrs.get(key) and (key == "id" or tag == "a"):
                self.anchors.add(attrs[key])
        for key in ("href", "src"):
            if attrs.get(key):
                self.links.append(attrs[key])


def check_html(html_dir, headers):
    parsed = {}
    for name in sorted(os.listdir(html_dir)):
        if name.endswith(".html"):
            p = Links()
            with open(os.path.join(html_dir, name), encoding="utf-8") as f:
                p.feed(f.read())
            parsed[name] = p
    # Every class of the installed headers, the exported ones and the templates.
    for cls in sorted(public_api.read(headers)):
        page = "class%s.html" % cls.replace("::", "_1_1")
        if page not in parsed:
            problem("no page %s for the class %s" % (page, cls))
    # Only the installed headers are in the reference: no internal one has a page.
    installed = {os.path.basename(h) for h in headers}
    for name in parsed:
        m = re.match(r"(.+)_8h(?:_source)?\.html$", name)
        if m and m.group(1) + ".h" not in installed:
            problem("%s: a page of %s.h, which is not installed" % (name, m.group(1)))

    # The guides link the classes they name: a class name in code is a link to its page.
    exported = set(exported_classes(headers))
    guides = [name for name in parsed if not re.match(r"(class|struct|namespace|dir_)|.*_8h", name)]
    linked = 0
    for name in guides:
        with open(os.path.join(html_dir, name), encoding="utf-8") as f:
            text = f.read()
        for code in re.findall(r"<code>([A-Za-z_][\w:]*)(?:\(\))?</code>", text):
            if code.split("::")[0] in exported:
                problem("%s: %s is not linked to its reference" % (name, code))
        linked += len(re.findall(r'<a class="el" href="class', text))
    if linked == 0:
        problem("the guides link no class at all")
    links = 0
    for name, p in parsed.items():
        for link in p.links:
            url = urllib.parse.urlsplit(link)
            if url.scheme or link.startswith("//"):
                continue  # the reference links nothing outside itself but Doxygen's credit
            links += 1
            target = urllib.parse.unquote(url.path) or name
            path = os.path.abspath(os.path.join(html_dir, target))
            if not path.startswith(os.path.abspath(html_dir)) or not os.path.exists(path):
                problem("%s: link %s points to a missing file" % (name, link))
            elif url.fragment and target.endswith(".html"):
                if target in parsed and url.fragment not in parsed[target].anchors:
                    problem("%s: link %s points to a missing anchor" % (name, link))
    print("%d pages, %d links checked" % (len(parsed), links))
    finish("html")


def check_collection(qch, qhelpgenerator, work):
    """What Qt Assistant and Qt Creator do with the file: register it in a collection."""
    os.makedirs(work, exist_ok=True)
    qhcp = os.path.join(work, "collection.qhcp")
    qhc = os.path.join(work, "collection.qhc")
    if os.path.exists(qhc):
        os.remove(qhc)
    with open(qhcp, "w", encoding="utf-8") as f:
        f.write('<?xml version="1.0" encoding="utf-8" ?>\n<QHelpCollectionProject version="1.0">\n'
                "<docFiles><register><file>%s</file></register></docFiles>\n"
                "</QHelpCollectionProject>\n" % os.path.abspath(qch))
    run = subprocess.run([qhelpgenerator, qhcp, "-o", qhc], capture_output=True, text=True)
    if run.returncode != 0:
        problem("qhelpgenerator could not register the file:\n" + run.stdout + run.stderr)
        finish("collection")
    db = sqlite3.connect(qhc)
    own = sqlite3.connect("file:%s?mode=ro" % qch, uri=True)
    namespace = own.execute("SELECT Name FROM NamespaceTable").fetchone()[0]
    registered = dict(db.execute("SELECT Name, FilePath FROM NamespaceTable").fetchall())
    if namespace not in registered:
        problem("namespace %s not registered in the collection: %s" % (namespace, registered))
    finish("collection")


PLANTED_HEADER = """#pragma once
/// \\brief A class of the test.
class ZOR4SOCKET_EXPORT Planted
{
public:
%s
};
"""

# (what is planted, the member's declaration, what the warning must name, or None)
PLANTED_CASES = [
    ("a documented member", "    /// \\brief Adds.\n    /// \\param a One.\n"
     "    /// \\return The sum.\n    int add(int a);", None),
    ("an undocumented member", "    void undocumented();", "undocumented"),
    ("a parameter left out", "    /// \\brief Adds.\n    /// \\return The sum.\n    int add(int a);",
     "add"),
    ("a return value left out", "    /// \\brief Adds.\n    /// \\param a One.\n    int add(int a);",
     "add"),
    ("a parameter that does not exist", "    /// \\brief Adds.\n    /// \\param b One.\n"
     "    /// \\return The sum.\n    int add(int a);", "b"),
    ("an undocumented destructor, copy and move",
     "    /// \\brief Builds it.\n    Planted();\n    ~Planted();\n    Planted(const Planted &other);\n"
     "    Planted(Planted &&other);\n    Planted &operator=(const Planted &other);\n"
     "    Planted &operator=(Planted &&other);", None),
    ("an undocumented constructor of another kind",
     "    /// \\brief Builds it.\n    Planted();\n    explicit Planted(int value);", "Planted"),
    ("an undocumented signal", "    /// \\brief Adds.\n    void add();\nQ_SIGNALS:\n    void changed();",
     "changed"),
]


def check_planted(doxygen, doxyfile, work):
    """The project's own settings, over one planted header instead of the real ones."""
    os.makedirs(work, exist_ok=True)
    for what, declaration, named in PLANTED_CASES:
        header = os.path.join(work, "Planted.h")
        with open(header, "w", encoding="utf-8") as f:
            f.write(PLANTED_HEADER % declaration)
        log = os.path.join(work, "warnings.log")
        config = os.path.join(work, "Doxyfile")
        with open(config, "w", encoding="utf-8") as f:
            f.write('@INCLUDE = "%s"\nINPUT = "%s"\nUSE_MDFILE_AS_MAINPAGE =\n'
                    'OUTPUT_DIRECTORY = "%s"\nGENERATE_QHP = NO\n'
                    'WARN_LOGFILE = "%s"\n' % (doxyfile, header, os.path.join(work, "out"), log))
        run = subprocess.run([doxygen, config], capture_output=True, text=True)
        warnings = open(log, encoding="utf-8").read() if os.path.exists(log) else ""
        warnings = "\n".join(doxywarnings.warnings_that_count(warnings))
        failed = run.returncode != 0 or bool(warnings)
        if named is None and (failed or warnings):
            problem("%s: Doxygen failed (exit %d): %s" % (what, run.returncode, warnings))
        elif named is not None and not failed:
            problem("%s: Doxygen passed (warnings: %r)" % (what, warnings))
        elif named is not None and not re.search(r"\b%s\b" % named, warnings):
            problem("%s: the warnings do not name %s: %s" % (what, named, warnings))
        else:
            print("%s: %s" % (what, "passes" if named is None else "fails: " +
                                    warnings.strip().splitlines()[0]))
    finish("planted")


def main():
    command, args = sys.argv[1], sys.argv[2:]
    if command == "qch":
        check_qch(args[0], args[1:])
    elif command == "html":
        check_html(args[0], args[1:])
    elif command == "collection":
        check_collection(*args)
    elif command == "planted":
        check_planted(*args)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
