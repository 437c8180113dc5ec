#!/usr/bin/python3
# SPDX-License-Identifier: LGPL-2.1-or-later
"""Four boards at 2048x1536 streamed together from Python, each on a thread of its own, with
Frame.to_bgr() on every frame against the same run without conversion: frames per second per
board, and the frames the boards dropped. The simulator gives each board the timing of a USB 2.0
bus of its own, so a board drops the frames its bus cannot carry; the goal is that conversion
drops no more.

Run from the build tree:
  PYTHONPATH=build/python /usr/bin/python3 tests/bench/python/four_boards_bench.py build [seconds]
"""

import os
import subprocess
import sys
import tempfile
import threading
import time

BOARDS = [f"number={n},size=2048x1536,fps=30" for n in (1, 2, 3, 4)]


def start_daemon(build, device_dir):
    daemon = subprocess.Popen(
        [os.path.join(build, "boardsim", "zep3d-boardsim"), "--device-dir", device_dir,
         "--timing", "usb2", "--bus", "separate"]
        + [arg for spec in BOARDS for arg in ("--board", spec)],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    if daemon.stdout.readline().strip() != "ready":
        sys.exit("the simulator did not start")
    return daemon


def stream_board(zep3d, numpy, number, seconds, convert, latest, start, results):
    try:
        stream_measured(zep3d, numpy, number, seconds, convert, latest, start, results)
    except Exception as error:
        start.abort()  # the other boards stop waiting
        results[number] = error


def stream_measured(zep3d, numpy, number, seconds, convert, latest, start, results):
    with zep3d.open(number=number) as board, board.stream(latest=latest) as stream:
        first = next(stream)  # the start's wait is not measured
        out = numpy.empty((first.height, first.width, 3), numpy.uint8)
        start.wait()
        frames = dropped = 0
        started = time.perf_counter()
        while time.perf_counter() - started < seconds:
            frame = next(stream)
            if convert:
                frame.to_bgr(out=out)
            frames += 1
            dropped += frame.dropped
        results[number] = (frames / (time.perf_counter() - started), dropped)


def run(zep3d, numpy, seconds, convert, latest=False):
    results = {}
    start = threading.Barrier(len(BOARDS))
    threads = [threading.Thread(target=stream_board,
                                args=(zep3d, numpy, n, seconds, convert, latest, start, results))
               for n in (1, 2, 3, 4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    failures = [f"board {n}: {r}" for n, r in sorted(results.items())
                if isinstance(r, Exception) and not isinstance(r, threading.BrokenBarrierError)]
    if failures:
        sys.exit("the run failed: " + "; ".join(failures))
    return [results[n] for n in (1, 2, 3, 4)]


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 5.0
    with tempfile.TemporaryDirectory(prefix="zep3d-bench-") as device_dir:
        os.environ["ZEP3D_DEVICE_DIR"] = device_dir
        import numpy
        import zep3d

        daemon = start_daemon(build, device_dir)
        try:
            plain = run(zep3d, numpy, seconds, convert=False)
            converted = run(zep3d, numpy, seconds, convert=True)
            newest = run(zep3d, numpy, seconds, convert=True, latest=True)
        finally:
            daemon.terminate()
            daemon.wait()
    print(f"four boards at 2048x1536, 30 fps each, USB 2.0 timing, {seconds:.0f} s a run")
    print("frames/s per board (frames dropped), and the ratio to the run without conversion")
    print("board        stream()     stream() + to_bgr()   stream(latest=True) + to_bgr()")
    rows = list(zip(plain, converted, newest))
    for number, ((fps, lost), (bgr, bgr_lost), (new, new_lost)) in enumerate(rows, 1):
        print(f"{number:5}   {fps:6.2f} ({lost:4})   {bgr:6.2f} ({bgr_lost:4}) {bgr / fps:5.2f}"
              f"   {new:6.2f} ({new_lost:4}) {new / fps:5.2f}")
    total = [sum(fps for fps, _ in run) for run in (plain, converted, newest)]
    print(f"total   {total[0]:6.2f}          {total[1]:6.2f}        {total[1] / total[0]:5.2f}"
          f"   {total[2]:6.2f}        {total[2] / total[0]:5.2f}")


if __name__ == "__main__":
    main()
