#!/usr/bin/python3
# SPDX-License-Identifier: LGPL-2.1-or-later
"""Figures of the Python module beside the C figures, in one run:

- frames per second of Board.stream() at 2048x1536 from the simulator daemon (--timing none),
  beside the C frame benchmark (devlib_frame_bench) against the same daemon;
- milliseconds per Frame.to_bgr() at 2048x1536, beside the C conversion benchmark
  (picture_bench, the same kernel).

Run from the build tree:
  PYTHONPATH=build/python /usr/bin/python3 tests/bench/python/stream_bench.py build [seconds]
"""

import os
import re
import subprocess
import sys
import tempfile
import time

BOARD = "number=1,size=2048x1536,fps=1000"


def start_daemon(build, device_dir):
    daemon = subprocess.Popen(
        [os.path.join(build, "boardsim", "zep3d-boardsim"), "--device-dir", device_dir,
         "--timing", "none", "--board", BOARD],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    if daemon.stdout.readline().strip() != "ready":
        sys.exit("the simulator did not start")
    return daemon


def c_frames_per_second(build, seconds):
    out = subprocess.run(
        [os.path.join(build, "tests", "bench", "devlib", "devlib_frame_bench"), str(seconds)],
        check=True, capture_output=True, text=True).stdout
    line = next(l for l in out.splitlines() if "frames/s" in l)
    return float(line.split("frames/s:")[1].split(",")[0])


def python_frames_per_second(zep3d, seconds):
    with zep3d.open(number=1) as board, board.stream() as stream:
        next(stream)  # the first frame may have waited since before the start
        frames, started = 0, time.perf_counter()
        while time.perf_counter() - started < seconds:
            next(stream)
            frames += 1
        return frames / (time.perf_counter() - started)


def c_conversion_ms(build, kernel):
    """The median wall time of the conversion benchmark's kernel, as its table prints it."""
    out = subprocess.run(
        [os.path.join(build, "tests", "bench", "picture", "picture_bench"),
         f"--benchmark_filter=^Convert/uyvy/{kernel}/2048/1536$", "--benchmark_color=false",
         "--benchmark_repetitions=5", "--benchmark_report_aggregates_only=true"],
        check=True, capture_output=True, text=True).stdout
    lines = re.sub(r"\x1b\[[0-9;]*m", "", out).splitlines()  # colours, should it print them
    median = next(line for line in lines if line.startswith("Convert/") and "_median" in line)
    time, unit = median.split()[1:3]
    return float(time) * {"ns": 1e-6, "us": 1e-3, "ms": 1.0}[unit]


def python_conversion_ms(zep3d, numpy, repeats=50):
    with zep3d.open(number=1) as board:
        frame = board.grab()
    out = numpy.empty((frame.height, frame.width, 3), numpy.uint8)
    timings = {}
    for name, call in (("to_bgr(out=...)", lambda: frame.to_bgr(out=out)),
                       ("to_bgr()", lambda: frame.to_bgr())):
        samples = []
        for _ in range(5):
            started = time.perf_counter()
            for _ in range(repeats):
                call()
            samples.append((time.perf_counter() - started) / repeats * 1000)
        timings[name] = sorted(samples)[2]
    return timings


def best_kernel(build):
    out = subprocess.run(
        [os.path.join(build, "tests", "bench", "picture", "picture_bench"),
         "--benchmark_list_tests=true", "--benchmark_filter=^Convert/uyvy/.*/2048/1536$"],
        check=True, capture_output=True, text=True).stdout
    listed = [line for line in out.splitlines() if line.startswith("Convert/")]
    return listed[-1].split("/")[2]  # listed from the slowest kernel to the fastest


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 3.0
    with tempfile.TemporaryDirectory(prefix="zep3d-bench-") as device_dir:
        os.environ["ZEP3D_DEVICE_DIR"] = device_dir
        import numpy
        import zep3d

        daemon = start_daemon(build, device_dir)
        try:
            c_fps = c_frames_per_second(build, seconds)
            py_fps = python_frames_per_second(zep3d, seconds)
            kernel = best_kernel(build)
            c_ms = c_conversion_ms(build, kernel)
            py_ms = python_conversion_ms(zep3d, numpy)
        finally:
            daemon.terminate()
            daemon.wait()
    print(f"2048x1536 frames/s   C (devlib_frame_bench) {c_fps:8.1f}   "
          f"Python stream() {py_fps:8.1f}   ratio {py_fps / c_fps:.2f}")
    for name, ms in py_ms.items():
        print(f"2048x1536 BGR ms     C ({kernel:>10}) {c_ms:8.3f}   "
              f"Python {name:<16} {ms:8.3f}   ratio {c_ms / ms:.2f}")


if __name__ == "__main__":
    main()
