#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the ZOR4Socket developers
# scripts/spdx-headers on a small git tree of its own: each kind of file gets the
# header in its own comment syntax (after a shebang, with the file's line endings),
# the stand-ins their note, code that writes a licence line into a generated file is
# no header, what .reuse/dep5 covers is left alone, an unknown kind is named; --check
# changes nothing; a second run changes nothing.
# Usage: check-spdx-headers.sh SOURCE_DIR
set -euo pipefail
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
git init -q .
mkdir -p scripts hostlibs/Lib fuzz/corpus/line .reuse
cp "$root/scripts/spdx-headers" scripts/
printf 'Files: *.md fuzz/corpus/*\nCopyright: x\nLicense: MIT\n' >.reuse/dep5
printf 'int a;\n' >a.cpp
printf '#!/bin/sh\necho hi\n' >run
printf 'int b;\r\nint c;\r\n' >crlf.h
# REUSE-IgnoreStart: fixture lines that write licence lines
printf 'set(line "// SPDX-License-Identifier: ${L}")\n' >gen.cmake
printf 'return 1\n' >tool.lua
printf 'LIBRARY k.dll\n' >k.def
printf '#ifndef STUB_H\n' >hostlibs/Lib/Stub.h
printf '# Builds the stand-ins.\n' >hostlibs/CMakeLists.txt
printf '# Doc\n' >doc.md
printf '\001\002' >fuzz/corpus/line/seed
printf 'what\n' >odd.xyz
git add -A

status=0
fail() {
    echo "FAILED: $*"
    status=1
}
# expect FILE CONTENT: FILE holds exactly CONTENT (printf format).
expect() {
    # shellcheck disable=SC2059
    printf -- "$2" >"$work/.expected"
    cmp -s "$1" "$work/.expected" || { fail "$1 is:"; sed 's/^/    | /' "$1"; }
}

snapshot() { git ls-files -z | xargs -0 sha256sum; }
before=$(snapshot)
if out=$(scripts/spdx-headers --check 2>&1); then fail "--check passed with files lacking a header"; fi
[ "$(snapshot)" = "$before" ] || fail "--check changed files"
for f in a.cpp run crlf.h gen.cmake tool.lua k.def hostlibs/Lib/Stub.h hostlibs/CMakeLists.txt; do
    grep -qx "without a licence header: $f" <<<"$out" || fail "--check does not name $f"
done
grep -q "odd.xyz" <<<"$out" || fail "--check does not name the file of an unknown kind"
grep -q "doc.md\|seed" <<<"$out" && fail "--check names a file .reuse/dep5 covers"

scripts/spdx-headers >/dev/null 2>&1 || true
L='SPDX-License-Identifier: MIT' C='SPDX-FileCopyrightText: the ZOR4Socket developers'
expect a.cpp "// $L\n// $C\nint a;\n"
expect run "#!/bin/sh\n# $L\n# $C\necho hi\n"
expect crlf.h "// $L\r\n// $C\r\nint b;\r\nint c;\r\n"
expect gen.cmake "# $L\n# $C\nset(line \"// SPDX-License-Identifier: \${L}\")\n"
# REUSE-IgnoreEnd
expect tool.lua "-- $L\n-- $C\nreturn 1\n"
expect k.def "; $L\n; $C\nLIBRARY k.dll\n"
expect hostlibs/Lib/Stub.h "// $L\n// $C\n// a stand-in of the host's closed library, for tests\n#ifndef STUB_H\n"
expect hostlibs/CMakeLists.txt "# $L\n# $C\n# Builds the stand-ins.\n"
expect doc.md "# Doc\n"
expect odd.xyz "what\n"

after=$(snapshot)
again=$(scripts/spdx-headers 2>/dev/null || true)
[ -z "$again" ] || fail "a second run changed: $again"
[ "$(snapshot)" = "$after" ] || fail "a second run changed files"
git rm -q --cached odd.xyz
scripts/spdx-headers --check >/dev/null || fail "--check fails on a tree where every file has its header"
[ $status -eq 0 ] && echo "ok: scripts/spdx-headers"
exit $status
