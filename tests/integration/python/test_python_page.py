# SPDX-License-Identifier: LGPL-2.1-or-later
"""The session of the Python module's page (docs/python.md), run as a new user would: its
simulator command from the clone's root in a device folder of its own, then its interpreter
session under doctest."""

import os
import pathlib
import re
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parents[3]
PAGE = ROOT / "docs" / "python.md"


def session_section():
    page = PAGE.read_text(encoding="utf-8")
    start = page.index("## A session")
    end = page.find("\n## ", start + 1)
    return page[start:] if end < 0 else page[start:end]


def test_python_page_session_prints_what_it_shows(tmp_path):
    section = session_section()
    shell = next(b for b in re.findall(r"```sh\n(.*?)```", section, re.S) if "boardsim" in b)
    commands = shell.replace("\\\n", " ").splitlines()
    simulator = next(c for c in commands if "zep3d-boardsim" in c).rstrip(" &")
    assert any(c.startswith("PYTHONPATH=build/python /usr/bin/python3") for c in commands)
    session, = re.findall(r"```pycon\n(.*?)```", section, re.S)

    build = os.environ["ZEP3D_BUILD_DIR"]
    os.symlink(build, tmp_path / "build")
    device_dir = tmp_path / "devices"
    device_dir.mkdir()
    environment = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    environment["ZEP3D_DEVICE_DIR"] = str(device_dir)
    daemon = subprocess.Popen(["bash", "-c", "exec " + simulator], cwd=tmp_path,
                              env=environment, stdout=subprocess.PIPE, text=True)
    try:
        assert daemon.stdout.readline().strip() == "ready"
        (tmp_path / "session.txt").write_text(session)
        runner = (
            "import doctest, sys\n"
            "text = open('session.txt').read()\n"
            "test = doctest.DocTestParser().get_doctest(\n"
            "    text, {}, 'python.md', 'docs/python.md', 0)\n"
            "runner = doctest.DocTestRunner(optionflags=doctest.NORMALIZE_WHITESPACE)\n"
            "runner.run(test)\n"
            "sys.exit(1 if runner.failures else 0)\n")
        result = subprocess.run(
            [sys.executable, "-c", runner], cwd=tmp_path, capture_output=True, text=True,
            env=dict(environment, PYTHONPATH=str(tmp_path / "build" / "python")), timeout=120)
        assert result.returncode == 0, result.stdout + result.stderr
    finally:
        daemon.terminate()
        daemon.wait(timeout=10)
