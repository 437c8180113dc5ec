# SPDX-License-Identifier: LGPL-2.1-or-later
"""The simulator daemon the module's tests run against, one per test session."""

import os
import shutil
import subprocess
import tempfile

import pytest

# Boards by position: number, size and rate. The first ones serve the plain cases, the later
# ones take faults, so that a fault never leaves another test's board in a strange state.
BOARDS = [
    "number=1,size=320x240,fps=200",
    "number=2,size=640x480,fps=100",
    "number=3,size=320x240,fps=100",
    "number=4,size=320x240,fps=100",
    "number=5,size=320x240,fps=100",
]

_device_dir = tempfile.mkdtemp(prefix="zep3d-python-")
# The library reads its device directory when a build starts: set before the module loads.
os.environ["ZEP3D_DEVICE_DIR"] = _device_dir


class Simulator:
    def __init__(self):
        self.device_dir = _device_dir
        self.process = subprocess.Popen(
            [os.environ["ZEP3D_BOARDSIM"], "--device-dir", self.device_dir, "--timing", "none"]
            + [arg for spec in BOARDS for arg in ("--board", spec)],
            stdin=subprocess.PIPE,
            stdout=subprocess.PIPE,
            text=True,
        )
        line = self.process.stdout.readline()
        if line.strip() != "ready":
            raise RuntimeError("the simulator did not start: " + line)

    def command(self, line):
        """Sends one fault or query line and returns the daemon's answer."""
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        answer = self.process.stdout.readline().strip()
        assert answer.startswith("ok"), f"{line}: {answer}"
        return answer

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)


@pytest.fixture(scope="session")
def simulator():
    sim = Simulator()
    yield sim
    sim.stop()
    shutil.rmtree(sim.device_dir, ignore_errors=True)
