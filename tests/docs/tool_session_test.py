#!/usr/bin/python3
# SPDX-License-Identifier: LGPL-2.1-or-later
"""The session of the zep3d tool on its page (docs/zep3d-tool.md), run as shown: every command of
its console block runs in one shell, in a scratch folder where "build" is the build tree, and
what the commands print must be the lines the page shows under them.

Usage: tool_session_test.py PAGE BUILD_DIR
"""
import os
import re
import subprocess
import sys
import tempfile

BLOCK = re.compile(r"```console\n(.*?)```", re.S)


def session_block(text, page):
    for block in BLOCK.findall(text):
        if "$ zep3d list" in block:
            return block
    sys.exit(f"tool session test: {page} shows no session of zep3d")


def parse(block):
    """[(command, expected output lines)] in order; a command goes on while its line ends in \\."""
    steps = []
    lines = block.splitlines()
    i = 0
    while i < len(lines):
        line = lines[i]
        if not line.startswith("$ "):
            sys.exit(f"tool session test: output before any command: {line!r}")
        command = line[2:]
        while command.endswith("\\"):
            i += 1
            command = command[:-1] + lines[i].strip()
        i += 1
        output = []
        while i < len(lines) and not lines[i].startswith("$ "):
            output.append(lines[i])
            i += 1
        steps.append((command, output))
    return steps


def script(steps):
    """One bash script that prints a marker before each command's output."""
    out = ["set -u", "trap 'kill $(jobs -p) 2>/dev/null; rm -rf \"${ZEP3D_DEVICE_DIR:-}\"' EXIT",
           "status=0"]
    for n, (command, _) in enumerate(steps):
        out.append(f"echo '@@step {n}'")
        if command.endswith("&"):  # a daemon: its output aside, and wait until it serves
            out.append(command[:-1] + " >boardsim.out 2>&1 &")
            out.append("for _ in $(seq 100); do grep -q ready boardsim.out && break; sleep 0.1; done")
            out.append("status=0")
        else:
            out.append(f"(exit $status); {command} 2>&1; status=$?")
    return "\n".join(out) + "\n"


def main():
    page, build = sys.argv[1], os.path.abspath(sys.argv[2])
    with open(page, encoding="utf-8") as f:
        steps = parse(session_block(f.read(), page))
    with tempfile.TemporaryDirectory(prefix="zep3d-tool-session-") as scratch:
        os.symlink(build, os.path.join(scratch, "build"))
        env = {k: v for k, v in os.environ.items() if k != "ZEP3D_DEVICE_DIR"}
        run = subprocess.run(["bash", "-c", script(steps)], cwd=scratch, env=env, text=True,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
    got = {}
    current = None
    for line in run.stdout.splitlines():
        if line.startswith("@@step "):
            current = int(line.split()[1])
            got[current] = []
        elif current is not None:
            got[current].append(line)
    failed = False
    for n, (command, expected) in enumerate(steps):
        if command.endswith("&"):
            continue
        if got.get(n, []) != expected:
            failed = True
            print(f"tool session test: '$ {command}' printed:", *got.get(n, ["(nothing)"]),
                  f"{page} shows:", *expected, sep="\n  ")
    if failed:
        sys.exit(1)
    print(f"tool session test: {len(steps)} commands print what {page} shows")


if __name__ == "__main__":
    main()
