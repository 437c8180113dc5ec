# SPDX-License-Identifier: LGPL-2.1-or-later
"""The zep3d module end to end against simulated boards."""

import os
import signal
import subprocess
import sys
import threading
import time
import zlib

import numpy as np
import pytest

import zep3d

ZEP3D_ERR_NO_DEVICE = 0xF0000001
ZEP3D_ERR_IN_USE = 0xF0000002


def data_address(array):
    return array.__array_interface__["data"][0]


def test_lists_and_opens_boards_with_their_records(simulator):
    boards = zep3d.list_boards()
    assert [(b.number, b.position, b.interface_class, b.in_use) for b in boards] == [
        (n, n - 1, "primary", False) for n in range(1, 6)
    ]
    with zep3d.open(position=1) as board:
        assert (board.number, board.position, board.name) == (2, 1, "board 2 (position 1)")
        assert [b.in_use for b in zep3d.list_boards()] == [False, True, False, False, False]
        status = board.status
        assert (status.board_number, status.width, status.height) == (2, 640, 480)
        info = board.info
        assert info.library_version.startswith("3.1")
        assert (info.width, info.height, info.board_version) == (640, 480, "03")
    assert board.closed
    with pytest.raises(zep3d.Error, match="closed"):
        board.status


def test_frames_are_zero_copy_views_that_outlive_stream_and_board(simulator):
    board = zep3d.open(number=1)
    stream = board.stream()
    first = next(stream)
    view = np.asarray(first)
    assert (view.shape, view.dtype) == ((240, 320, 2), np.uint8)
    assert np.shares_memory(view, np.asarray(first))  # no copy between views
    kept = view.copy()
    later = [next(stream) for _ in range(8)]
    # A held frame's buffer is never handed out again, and its bytes stay as they were.
    assert data_address(view) not in {data_address(np.asarray(f)) for f in later}
    assert np.array_equal(view, kept)
    assert [f.index for f in later] == list(range(1, 9))
    copy = first.copy()
    assert not np.shares_memory(np.asarray(copy), view)
    assert copy.tobytes() == first.tobytes() == kept.tobytes()
    stream.close()
    board.close()
    del first, later, stream, board
    assert np.array_equal(view, kept)  # the array outlives frame, stream and board


def test_stream_recycles_buffers_nobody_holds(simulator):
    with zep3d.open(number=1) as board:
        addresses = {data_address(np.asarray(frame)) for frame in board.stream(count=20)}
        assert len(addresses) <= 4  # each frame dropped before the next: buffers come back


def read_bitmap(path, width, height):
    with open(path, "rb") as f:
        data = f.read()
    rows = np.frombuffer(data, np.uint8, offset=58).reshape(height, width * 3)  # 320*3 % 4 == 0
    return rows.reshape(height, width, 3)[::-1]  # the bitmap is bottom-up


@pytest.mark.parametrize("binarise,level", [(False, False), (True, False), (False, True), (True, True)])
def test_to_bgr_gives_the_viewers_colours(simulator, tmp_path, binarise, level):
    with zep3d.open(number=1) as board:
        frame = board.grab()
    raw, bmp = tmp_path / "frame.raw", tmp_path / "frame.bmp"
    raw.write_bytes(frame.tobytes())
    subprocess.run(
        [os.environ["ZEP3D_REFERENCE_CONVERT"], str(raw), str(frame.width), str(frame.height),
         str(frame.picture_type), str(int(binarise)), str(int(level)), str(bmp)],
        check=True,
    )
    expected = read_bitmap(bmp, frame.width, frame.height)
    picture = frame.to_bgr(binarise=binarise, level=level)
    assert picture.shape == (240, 320, 3) and picture.flags.c_contiguous
    assert np.array_equal(picture, expected)
    out = np.zeros_like(picture)
    assert frame.to_bgr(binarise=binarise, level=level, out=out) is not None
    assert np.array_equal(out, expected)


def test_to_bgr_refuses_an_output_of_another_shape(simulator):
    with zep3d.open(number=1) as board:
        frame = board.grab()
    for out in (np.zeros((240, 320, 4), np.uint8), np.zeros((320, 240, 3), np.uint8),
                np.zeros((240, 320, 3), np.uint8)[:, ::-1]):
        with pytest.raises(ValueError):
            frame.to_bgr(out=out)


def test_registers_blocks_and_the_command_setting(simulator):
    with zep3d.open(number=1) as board:
        board.i2c_write(0x3C, 0x3008, 0x82, reg16=True)
        assert board.i2c_read(0x3C, 0x3008, reg16=True) == 0x82
        board.i2c_write_block(0x3C, 0x3010, bytes([1, 2, 3]), reg16=True)
        assert board.i2c_read_block(0x3C, 0x3010, 3, reg16=True) == bytes([1, 2, 3])
        assert board.picture_type == zep3d.PICTURE_UYVY
        board.picture_type = zep3d.PICTURE_YUY216
        board.vsync_negative = True
        assert (board.picture_type, board.vsync_negative) == (zep3d.PICTURE_YUY216, True)
        assert board.i2c_read(0x08, 0x00) & 0x40 and board.i2c_read(0x08, 0x38) & 0x40
        assert board.grab().picture_type == zep3d.PICTURE_YUY216
        board.picture_type = zep3d.PICTURE_UYVY
        board.vsync_negative = False
        assert not board.i2c_read(0x08, 0x00) & 0x40


def test_bad_arguments_raise_before_any_board_call(simulator):
    board = zep3d.open(number=4, timeout=5)
    simulator.command("stall 3")  # any board call would now wait for the time-out
    try:
        cases = [
            (ValueError, lambda: board.i2c_read(0x80, 0)),
            (ValueError, lambda: board.i2c_read(-1, 0)),
            (ValueError, lambda: board.i2c_read(0x3C, 0x3008)),  # 16-bit register, reg16 False
            (ValueError, lambda: board.i2c_read(0x3C, 0x10000, reg16=True)),
            (ValueError, lambda: board.i2c_write(0x3C, 0, 0x100)),
            (ValueError, lambda: board.i2c_read_block(0x3C, 0, 0)),
            (ValueError, lambda: board.i2c_write_block(0x3C, 0, b"")),
            (TypeError, lambda: board.i2c_write_block(0x3C, 0, "text")),
            (TypeError, lambda: board.i2c_read("0x3c", 0)),
            (TypeError, lambda: board.i2c_read(0x3C, 1.5)),
            (ValueError, lambda: setattr(board, "picture_type", 5)),
            (ValueError, lambda: board.stream(count=-1)),
            (ValueError, lambda: board.grab(timeout=-1)),
            (ValueError, lambda: board.record(frames=17)),
            (ValueError, lambda: zep3d.open(number=1, position=0)),
            (ValueError, lambda: zep3d.open(position=8)),
            (ValueError, lambda: zep3d.list_boards(interface_class="other")),
        ]
        started = time.monotonic()
        for error, call in cases:
            with pytest.raises(error):
                call()
        assert time.monotonic() - started < 2
    finally:
        simulator.command("release 3")
        board.close()


def test_errors_carry_the_result_and_its_words(simulator):
    with pytest.raises(zep3d.NoDeviceError) as absent:
        zep3d.open(number=9)
    assert absent.value.code == ZEP3D_ERR_NO_DEVICE and absent.value.description == "no board"
    with zep3d.open(number=1) as board:
        with pytest.raises(zep3d.RefusedError) as refused:
            board.i2c_read(0x50, 0)  # no such slave: the board refuses with its status
        assert refused.value.code == 0xE0000011
        assert "the board refused (status 0x00000011)" in str(refused.value)
        simulator.command("refuse 0 4000000 14")  # I2C block read: status 0x14
        with pytest.raises(zep3d.RefusedError):
            board.i2c_read(0x3C, 0x10)
        assert issubclass(zep3d.TimeoutError, TimeoutError)


def test_a_fifth_board_and_a_board_open_elsewhere_are_in_use(simulator):
    other = subprocess.Popen(
        [sys.executable, "-c",
         "import zep3d, sys; b = zep3d.open(number=3); print('open', flush=True); sys.stdin.read()"],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    try:
        assert other.stdout.readline().strip() == "open"
        with pytest.raises(zep3d.InUseError) as busy:
            zep3d.open(number=3)
        assert busy.value.code == ZEP3D_ERR_IN_USE
        # The holder is named: the other interpreter's program name and process id.
        assert f"in use by {os.path.basename(sys.executable)[:15]} (pid {other.pid})" in str(busy.value)
        assert zep3d.list_boards()[2].in_use
    finally:
        other.stdin.close()
        other.wait(timeout=10)
    boards = [zep3d.open(number=n) for n in (1, 2, 3, 4)]
    try:
        with pytest.raises(zep3d.InUseError, match="four"):
            zep3d.open(number=5)
    finally:
        for board in boards:
            board.close()
    zep3d.open(number=5).close()  # the builds came back


def test_a_stalled_board_times_out_and_works_after_release(simulator):
    with zep3d.open(number=2, timeout=0.3) as board:
        simulator.command("stall 1")
        started = time.monotonic()
        with pytest.raises(zep3d.TimeoutError):
            board.grab()
        assert time.monotonic() - started < 3
        simulator.command("release 1")
        assert board.grab().width == 640


def test_ctrl_c_ends_a_wait_on_a_stalled_board(simulator):
    with zep3d.open(number=2, timeout=None) as board:
        simulator.command("stall 1")
        sent = []

        def interrupt():
            sent.append(time.monotonic())
            os.kill(os.getpid(), signal.SIGINT)

        timer = threading.Timer(0.3, interrupt)
        timer.start()
        with pytest.raises(KeyboardInterrupt):
            board.grab()
        latency = time.monotonic() - sent[0]
        timer.join()
        simulator.command("release 1")
        assert latency < 0.25, f"{latency * 1000:.0f} ms from Ctrl-C to KeyboardInterrupt"
        assert board.grab().width == 640  # the board is still usable


def test_a_short_frame_raises_and_the_stream_goes_on(simulator):
    with zep3d.open(number=2) as board, board.stream() as stream:
        next(stream)
        simulator.command("shortframe 1 1000")
        with pytest.raises(zep3d.FrameError, match="bytes arrived"):
            for _ in range(5):
                next(stream)
        assert next(stream).width == 640


def test_unplug_mid_stream_raises_and_the_board_opens_after_replug(simulator):
    board = zep3d.open(number=2, timeout=2)
    stream = board.stream()
    next(stream)
    simulator.command("unplug 1")
    try:
        with pytest.raises(zep3d.NoDeviceError):
            for _ in range(100):
                next(stream)
        board.close()
    finally:
        simulator.command("plug 1")
    with zep3d.open(number=2) as again:
        assert again.grab().height == 480


def test_settings_recording_updates_gpio_and_resets(simulator, tmp_path):
    settings = tmp_path / "camera.txt"
    settings.write_bytes(b"# camera\r\n3c,30,08,42\r\nwait,1\r\n3c,30,09,zz\r\n")
    with zep3d.open(number=1) as board:
        assert board.send_settings(settings) == (1, 1)
        assert board.i2c_read(0x3C, 0x3008, reg16=True) == 0x42
        with pytest.raises(FileNotFoundError):
            board.send_settings(tmp_path / "missing.txt")
        files = board.record(frames=2, seconds=0.3)
        assert len(files) == 2 and all(f[:2] == b"\xff\xd8" and f[-2:] == b"\xff\xd9" for f in files)
        image = bytes(range(256)) * 4
        board.update_pll(image)
        assert simulator.command("image 0 3") == f"ok {len(image)} {zlib.crc32(image):08x}"
        board.gpio(1, 5)
        assert board.gpio(1) == 5
        board.bus_reset()
        assert board.grab().width == 320


def test_installed_module_imports_from_a_temporary_prefix(simulator, tmp_path):
    build = os.environ["ZEP3D_BUILD_DIR"]
    prefix = tmp_path / "prefix"
    for component in ("runtime", "python"):
        subprocess.run(["cmake", "--install", build, "--prefix", str(prefix), "--component",
                        component], check=True, stdout=subprocess.DEVNULL)
    packages = prefix / "lib" / "python3" / "dist-packages"
    assert (packages / "zep3d.pyi").is_file()
    environment = dict(os.environ, PYTHONPATH=str(packages))
    script = ("import zep3d, numpy; b = zep3d.open(number=1); f = b.grab(); "
              "print(zep3d.__file__, numpy.asarray(f).shape)")
    result = subprocess.run([sys.executable, "-c", script], env=environment, check=True,
                            capture_output=True, text=True)
    assert result.stdout.startswith(str(packages)) and "(240, 320, 2)" in result.stdout


def test_installed_wheel_works_in_a_virtual_environment(simulator, tmp_path):
    build = os.environ["ZEP3D_BUILD_DIR"]
    source = os.path.join(os.path.dirname(__file__), "..", "..", "..", "python")
    environment = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    subprocess.run([sys.executable, "-m", "build", "--wheel", "--no-isolation",
                    "-C", f"build-dir={build}", "--outdir", str(tmp_path / "dist"), source],
                   check=True, env=environment, stdout=subprocess.DEVNULL)
    wheel, = (tmp_path / "dist").glob("zep3d-*.whl")
    # Debian's numpy and pip reach the environment through the system's site packages.
    venv = tmp_path / "venv"
    subprocess.run([sys.executable, "-m", "venv", "--without-pip", "--system-site-packages",
                    str(venv)], check=True)
    python = str(venv / "bin" / "python")
    subprocess.run([python, "-m", "pip", "install", "-q", "--no-index", str(wheel)], check=True,
                   env=environment)
    script = ("import zep3d; b = zep3d.open(number=1); f = b.grab(); "
              "print(zep3d.__file__, f.to_bgr().shape)")
    result = subprocess.run([python, "-c", script], env=environment, check=True,
                            capture_output=True, text=True, cwd=tmp_path)
    assert result.stdout.startswith(str(venv)) and "(240, 320, 3)" in result.stdout


def test_threads_share_a_board_one_call_at_a_time(simulator):
    with zep3d.open(number=1) as board:
        board.i2c_write(0x3C, 0x3020, 0x5A, reg16=True)
        results, errors = [], []

        def reads():
            try:
                results.extend(board.i2c_read(0x3C, 0x3020, reg16=True) for _ in range(50))
            except Exception as error:  # reported below
                errors.append(error)

        threads = [threading.Thread(target=reads) for _ in range(3)]
        for thread in threads:
            thread.start()
        grabbed = [board.grab().width for _ in range(3)]
        for thread in threads:
            thread.join()
        assert not errors and results == [0x5A] * 150 and grabbed == [320] * 3


def test_frames_carry_their_sequence_and_the_hosts_monotonic_time(simulator):
    with zep3d.open(number=1) as board:
        before = time.monotonic_ns()
        frames = list(board.stream(count=5))
        after = time.monotonic_ns()
    assert [(f.index, f.sequence) for f in frames] == [(n, n) for n in range(5)]
    stamps = [f.timestamp_ns for f in frames]
    assert before < stamps[0] and stamps == sorted(stamps) and stamps[-1] < after
    # The board's own frame number stays in the header: it moves on by the frames it dropped.
    numbers = [f.header_words[0] for f in frames]
    assert [b - a for a, b in zip(numbers, numbers[1:])] == [f.dropped + 1 for f in frames[1:]]


def test_latest_hands_out_the_newest_frame_and_counts_the_skipped_ones(simulator):
    with zep3d.open(number=1) as board:
        with board.stream(latest=True) as stream:
            first = next(stream)
            kept = first.tobytes()
            held = [first]
            for _ in range(3):
                busy_since = time.monotonic_ns()
                time.sleep(0.1)  # the program is busy: the board goes on sending
                frame = next(stream)
                held.append(frame)
                gap = frame.sequence - held[-2].sequence
                assert gap > 1, "a backlog frame was handed out"
                assert frame.dropped >= gap - 1  # the skipped ones and the board's own
                assert frame.header_words[0] - held[-2].header_words[0] == frame.dropped + 1
                assert frame.timestamp_ns > busy_since
            assert [f.index for f in held] == [0, 1, 2, 3]
            assert first.tobytes() == kept  # frames handed out are never read into again
            assert len({data_address(np.asarray(f)) for f in held}) == 4
        assert board.grab().width == 320  # the stream was stopped


def test_asyncio_streams_boards_concurrently_without_blocking_the_loop(simulator):
    import asyncio

    async def collect(board, count, latest):
        return [frame.index async for frame in board.frames(count=count, latest=latest)]

    async def ticker(stop):
        ticks = 0
        while not stop.is_set():
            await asyncio.sleep(0.001)
            ticks += 1
        return ticks

    async def main(first, second):
        stop = asyncio.Event()
        ticks = asyncio.create_task(ticker(stop))
        started = time.monotonic()
        results = await asyncio.gather(collect(first, 30, False), collect(second, 10, True))
        stop.set()
        return results, await ticks, time.monotonic() - started

    with zep3d.open(number=1) as first, zep3d.open(number=2) as second:
        (plain, newest), ticks, seconds = asyncio.run(main(first, second))
        assert plain == list(range(30)) and newest == list(range(10))
        # The loop ran its other task all along (a blocked loop gets no ticks).
        assert ticks > seconds * 1000 / 4
        assert first.grab().index == 0 and second.grab().index == 0


def test_cancelling_an_asyncio_stream_stops_the_board(simulator):
    import asyncio

    async def forever(board, seen):
        async for frame in board.frames(latest=True):
            seen.append(frame)

    async def main(board):
        seen = []
        task = asyncio.create_task(forever(board, seen))
        while len(seen) < 3:
            await asyncio.sleep(0.01)
        task.cancel()
        with pytest.raises(asyncio.CancelledError):
            await task
        return seen

    with zep3d.open(number=1) as board:
        seen = asyncio.run(main(board))
        assert [f.index for f in seen[:3]] == [0, 1, 2]
        assert board.grab().width == 320  # no stream left running on the board


def test_closing_the_board_ends_a_newest_frame_stream_waiting_elsewhere(simulator):
    board = zep3d.open(number=2, timeout=None)
    stream = board.stream(latest=True)
    next(stream)
    simulator.command("stall 1")  # the reader now waits for ever
    try:
        ended = []
        waiter = threading.Thread(target=lambda: ended.append(list(stream)))
        waiter.start()
        time.sleep(0.1)
        started = time.monotonic()
        board.close()
        waiter.join(timeout=5)
        assert not waiter.is_alive() and ended == [[]]
        assert time.monotonic() - started < 2
    finally:
        simulator.command("release 1")
    with zep3d.open(number=2) as again:
        assert again.grab().width == 640


def test_frames_pickle_as_copies_with_their_metadata(simulator):
    import pickle

    with zep3d.open(number=1) as board:
        frame = list(board.stream(count=2))[1]
    copy = pickle.loads(pickle.dumps(frame))
    assert copy.tobytes() == frame.tobytes()
    assert not np.shares_memory(np.asarray(copy), np.asarray(frame))
    names = ("width", "height", "picture_type", "index", "sequence", "timestamp_ns", "dropped",
             "frame_rate", "header_words")
    assert [getattr(copy, n) for n in names] == [getattr(frame, n) for n in names]
    state = frame.__getstate__()
    broken = [
        state[:6],                                   # a field short
        (state[0][:-1],) + state[1:],                # a byte short
        (state[0], state[1][:39]) + state[2:],       # a header word short
        (state[0], b"\0" * 40) + state[2:],          # width and height 0
        (state[0], state[1], 5) + state[3:],         # no such picture type
    ]
    for bad in broken:
        with pytest.raises(ValueError):
            zep3d.Frame.__new__(zep3d.Frame).__setstate__(bad)


def grab_in_child(number, queue):
    """Run in a spawned process: opens a board of its own and sends a frame back."""
    with zep3d.open(number=number) as board:
        queue.put(board.grab())


def test_a_spawned_child_opens_its_own_board_while_the_parent_streams(simulator):
    import multiprocessing

    context = multiprocessing.get_context("spawn")
    queue = context.Queue()
    with zep3d.open(number=1) as board, board.stream() as stream:
        child = context.Process(target=grab_in_child, args=(2, queue))
        child.start()
        streamed = 0
        while queue.empty() and streamed < 100000:
            next(stream)
            streamed += 1
        frame = queue.get(timeout=30)
        child.join(timeout=30)
    assert child.exitcode == 0 and streamed > 0
    assert (frame.width, frame.height, np.asarray(frame).shape) == (640, 480, (480, 640, 2))


def test_threads_open_boards_at_once(simulator):
    for _ in range(5):
        barrier = threading.Barrier(2)
        opened, errors = [], []

        def open_and_grab(number):
            try:
                barrier.wait()
                with zep3d.open(number=number) as board:
                    opened.append((number, board.grab().width))
            except Exception as error:  # reported below
                errors.append(error)

        threads = [threading.Thread(target=open_and_grab, args=(n,)) for n in (1, 2)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        assert not errors and sorted(opened) == [(1, 320), (2, 640)]
