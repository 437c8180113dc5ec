#!/usr/bin/python3
# SPDX-License-Identifier: LGPL-2.1-or-later
"""Every relative link of the README, the pages under docs/ and tests/README.md leads to a file
or folder of the tree, and carries no anchor (an anchor breaks silently when a heading changes;
link the page and name the section in words).

Links are inline (`[text](target)`, `![alt](target)`) and reference definitions
(`[name]: target`); those in code blocks and code spans are not links. Targets with a scheme
(https:, mailto:, ...) are not looked at.

Usage: markdown_links.py SOURCE_DIR
"""
import pathlib
import re
import sys

FENCE = re.compile(r"^(```|~~~).*?^\1[ \t]*$", re.S | re.M)
CODE_SPAN = re.compile(r"(`+)(?:(?!\1).)+?\1", re.S)
INLINE = re.compile(r"!?\[(?:[^\[\]]|\[[^\[\]]*\])*\]\(\s*<?([^)\s>]*)>?(?:\s+\"[^\"]*\")?\s*\)")
REFERENCE = re.compile(r"^ {0,3}\[[^\]]+\]:\s*<?(\S+?)>?(?:\s+.*)?$", re.M)
SCHEME = re.compile(r"^[A-Za-z][A-Za-z0-9+.-]*:")


def pages(root):
    found = [root / "README.md", root / "tests" / "README.md"]
    found += sorted((root / "docs").glob("*.md"))
    return found


def links(text):
    """(line number, target) of every link outside code."""
    def blank(match):  # keeps the line numbers
        return re.sub(r"[^\n]", " ", match.group(0))
    text = FENCE.sub(blank, text)
    text = CODE_SPAN.sub(blank, text)
    for pattern in (INLINE, REFERENCE):
        for match in pattern.finditer(text):
            yield text.count("\n", 0, match.start()) + 1, match.group(1)


def problems(root, page):
    text = page.read_text(encoding="utf-8")
    for line, target in links(text):
        where = f"{page.relative_to(root)}:{line}: ({target})"
        if SCHEME.match(target):
            continue
        if not target:
            yield f"{where} an empty link"
            continue
        path, _, anchor = target.partition("#")
        if anchor or target.startswith("#"):
            yield f"{where} carries an anchor; link the page and name the section in words"
        if not path:
            continue
        base = root if path.startswith("/") else page.parent
        resolved = (base / path.lstrip("/")).resolve()
        if not resolved.exists():
            yield f"{where} leads to nothing: {resolved} does not exist"
        elif resolved != root and root not in resolved.parents:
            yield f"{where} leads out of the tree"


def main():
    root = pathlib.Path(sys.argv[1]).resolve()
    missing = [p for p in pages(root) if not p.is_file()]
    if missing:
        print("markdown links: pages not found:", *missing, sep="\n  ")
        return 1
    found = [problem for page in pages(root) for problem in problems(root, page)]
    if found:
        print("markdown links: broken or anchored links:", *found, sep="\n  ")
        return 1
    count = sum(1 for page in pages(root) for _ in links(page.read_text(encoding="utf-8")))
    print(f"markdown links: {count} links of {len(pages(root))} pages lead to files of the tree")
    return 0


if __name__ == "__main__":
    sys.exit(main())
