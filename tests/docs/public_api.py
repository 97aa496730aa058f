# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the ZOR4Socket developers
"""What the installed headers declare publicly, read from the headers themselves.

A small reader of the project's own header style, not a C++ parser: comments and
preprocessor lines are dropped, braces are counted, and the declarations at a class's
top level are split at ';' and at the ends of inline bodies.
"""
import re

ACCESS = re.compile(r"^\s*(public|protected|private)\s*(Q_SLOTS|slots)?\s*:|^\s*(Q_SIGNALS|signals)\s*:")
CLASS_HEAD = re.compile(r"\b(class|struct)\s+(?:ZOR4SOCKET_EXPORT\s+)?(\w+)\s*(?:final\s*)?(?::[^{;]*)?$")
FUNCTION = re.compile(r"(operator\s*(?:\(\)|[^\s(]+)|~?\b[A-Za-z_]\w*)\s*\(")
NOT_FUNCTIONS = {"Q_OBJECT", "Q_GADGET", "Q_DISABLE_COPY", "Q_DECLARE_METATYPE", "decltype",
                 "sizeof", "alignof", "noexcept", "static_assert", "Q_PROPERTY"}


def strip(text):
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    text = re.sub(r"//[^\n]*", "", text)
    text = re.sub(r'"(?:\\.|[^"\\])*"', '""', text)
    return "\n".join("" if line.lstrip().startswith("#") else line for line in text.split("\n"))


class Class:
    def __init__(self, name, exported):
        self.name = name
        self.exported = exported
        self.functions = []  # (access, name) of each member function declared


def classes(text):
    """Every class defined at namespace scope in the header text, by qualified name."""
    text = strip(text)
    found = {}
    scopes = []  # per open brace: ("namespace", name) / ("class", Class) / ("other", None)
    access = []
    statement = ""
    for token in re.split(r"([{};])", text):
        if token == "{":
            head = statement.strip()
            ns = re.search(r"\bnamespace\s+(\w+)\s*$", head)
            cls = CLASS_HEAD.search(head)
            template_of_enum = re.search(r"\benum\b", head)
            if ns:
                scopes.append(("namespace", ns.group(1)))
            elif cls and not template_of_enum and all(kind == "namespace" for kind, _ in scopes):
                qualified = "::".join([n for _, n in scopes] + [cls.group(2)])
                c = Class(qualified, "ZOR4SOCKET_EXPORT" in head)
                found[qualified] = c
                scopes.append(("class", c))
                access.append("private" if cls.group(1) == "class" else "public")
            else:
                in_class = scopes and scopes[-1][0] == "class"
                if in_class:
                    member(scopes[-1][1], access[-1], head)
                scopes.append(("other", None))
            statement = ""
        elif token == "}":
            kind, _ = scopes.pop() if scopes else ("other", None)
            if kind == "class":
                access.pop()
            statement = ""
        elif token == ";":
            if scopes and scopes[-1][0] == "class":
                member(scopes[-1][1], access[-1], statement)
            statement = ""
        else:
            if scopes and scopes[-1][0] == "class":
                # Access specifiers end a statement of their own.
                parts = re.split(r"((?:\b(?:public|protected|private)\s*(?:Q_SLOTS|slots)?|\bQ_SIGNALS|\bsignals)\s*:(?!:))", token)
                for part in parts:
                    m = ACCESS.match(part)
                    if m:
                        access[-1] = "signal" if m.group(3) else m.group(1)
                        statement = ""
                    else:
                        statement += part
            else:
                statement += token
    return found


def member(cls, access, statement):
    text = " ".join(statement.split())
    if not text or re.match(r"^(using|friend|typedef|enum|class|struct|template\s*<[^>]*>\s*(class|struct))\b", text):
        return
    text = re.sub(r"^template\s*<.*?>\s*", "", text)
    m = FUNCTION.search(text)
    if not m or m.group(1) in NOT_FUNCTIONS or m.group(1).startswith("Q_"):
        return
    # A data member with a braced or parenthesised initialiser is no function.
    before = text[:m.start()]
    if "=" in before:
        return
    name = re.sub(r"\s+", "", m.group(1))
    cls.functions.append((access, name))


def read(headers):
    result = {}
    for header in headers:
        with open(header, encoding="utf-8") as f:
            result.update(classes(f.read()))
    return result
