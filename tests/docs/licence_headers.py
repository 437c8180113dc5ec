#!/usr/bin/python3
# SPDX-License-Identifier: LGPL-2.1-or-later
"""Every source file of the tree names its licence in an SPDX line near its top.

Usage: licence_headers.py SOURCE_DIR [--add]
Lists the tracked source files without the line (exit 1); with --add, puts the line in first
(after a shebang), in the comment form of the file's language.
"""
import subprocess
import sys

LINE = "SPDX-License-Identifier: LGPL-2.1-or-later"
HASH = ("#",)
SLASH = ("//",)
# Comment forms by file name ending; names not listed are not source files.
FORMS = {
    ".h": SLASH, ".c": SLASH, ".cpp": SLASH, ".inc": SLASH,
    ".py": HASH, ".pyi": HASH, ".sh": HASH, ".cmake": HASH, "CMakeLists.txt": HASH,
    ".rc.in": SLASH, ".nsi": (";",), ".service": HASH, ".rules.in": HASH,
}
# Scripts without an ending.
SCRIPTS = {"scripts/demo", "scripts/deps", "scripts/test", "scripts/test-windows",
           "scripts/build-cache.sh", ".ci/run"}
LOOKED_AT = 5  # lines from the top


def form_of(path):
    if path in SCRIPTS:
        return HASH
    if "/corpus/" in path:
        return None
    for ending, form in FORMS.items():
        if path.endswith(ending):
            return form
    return None


def main():
    root = sys.argv[1]
    add = "--add" in sys.argv[2:]
    files = subprocess.run(["git", "-C", root, "ls-files"], check=True, capture_output=True,
                           text=True).stdout.split()
    missing = []
    for path in files:
        form = form_of(path)
        if form is None:
            continue
        with open(f"{root}/{path}", encoding="utf-8", errors="replace", newline="") as f:
            text = f.read()
        if LINE in "".join(text.splitlines(True)[:LOOKED_AT]):
            continue
        missing.append(path)
        if add:
            newline = "\r\n" if "\r\n" in text else "\n"
            header = f"{form[0]} {LINE}{newline}"
            lines = text.splitlines(True)
            at = 1 if lines and lines[0].startswith("#!") else 0
            lines.insert(at, header)
            with open(f"{root}/{path}", "w", encoding="utf-8", newline="") as f:
                f.write("".join(lines))
    if missing and not add:
        print("files without an SPDX licence line:", *missing, sep="\n  ")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
