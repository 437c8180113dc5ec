"""Camera interface boards from Python: boards, frames as numpy arrays, registers."""

import builtins
import os
from types import SimpleNamespace
from typing import Iterator, Optional, Union

import numpy as np
import numpy.typing as npt

PICTURE_UYVY: int
PICTURE_YUY2: int
PICTURE_UYVY16: int
PICTURE_YUY216: int

BytesLike = Union[bytes, bytearray, memoryview, npt.NDArray[np.uint8]]

class Error(Exception):
    """A board or library failure."""

    code: int
    """The library's result code."""
    description: str
    """The result in words."""

class NoDeviceError(Error):
    """No such board, or the board has gone (unplugged)."""

class InUseError(Error):
    """The board is open elsewhere, or all four library builds of this process are taken."""

class TimeoutError(Error, builtins.TimeoutError):
    """A call or wait outlived its time-out (a stalled board)."""

class RefusedError(Error):
    """The board refused a command; `code` carries its status word."""

class FrameError(Error):
    """A frame of an impossible size or the wrong length; the stream goes on."""

class BoardDescription:
    number: int
    position: int
    interface_class: str
    in_use: bool

def list_boards(
    device_dir: Optional[str] = None, interface_class: Optional[str] = None
) -> list[BoardDescription]: ...

class Frame:
    """A monitored frame; numpy.asarray(frame) is a zero-copy (height, width, 2) uint8 view."""

    width: int
    height: int
    picture_type: int
    index: int
    frame_rate: float
    dropped: int
    header_words: tuple[int, int, int, int, int, int]
    def __len__(self) -> int: ...
    def __buffer__(self, flags: int) -> memoryview: ...
    def copy(self) -> Frame: ...
    def tobytes(self) -> bytes: ...
    def to_bgr(
        self,
        binarise: bool = False,
        level: bool = False,
        out: Optional[npt.NDArray[np.uint8]] = None,
        binarise_threshold: int = 180,
        level_step: int = 20,
        level_threshold: int = 230,
    ) -> npt.NDArray[np.uint8]: ...

class Stream:
    running: bool
    def __iter__(self) -> Stream: ...
    def __next__(self) -> Frame: ...
    def close(self) -> None: ...
    def __enter__(self) -> Stream: ...
    def __exit__(self, *args: object) -> bool: ...

class BoardInfo:
    library_version: str
    hardware_version: str
    firmware_version: str
    board_version: Optional[str]
    pll: Optional[str]
    status: SimpleNamespace
    width: int
    height: int

class Board:
    number: int
    position: int
    name: str
    interface_class: str
    closed: bool
    timeout: Optional[float]
    status: SimpleNamespace
    info: BoardInfo
    picture_type: int
    vsync_negative: bool
    def close(self) -> None: ...
    def __enter__(self) -> Board: ...
    def __exit__(self, *args: object) -> bool: ...
    def grab(self, timeout: Union[float, None, str] = "board") -> Frame: ...
    def stream(
        self, count: Optional[int] = None, timeout: Union[float, None, str] = "board"
    ) -> Stream: ...
    def i2c_read(self, slave: int, reg: int, reg16: bool = False) -> int: ...
    def i2c_write(self, slave: int, reg: int, value: int, reg16: bool = False) -> None: ...
    def i2c_read_block(self, slave: int, reg: int, count: int, reg16: bool = False) -> bytes: ...
    def i2c_write_block(self, slave: int, reg: int, data: BytesLike, reg16: bool = False) -> None: ...
    def send_settings(self, path: Union[str, os.PathLike[str]]) -> tuple[int, int]: ...
    def record(self, frames: int = 0, seconds: float = 1.0) -> list[bytes]: ...
    def update_firmware(self, data: BytesLike) -> None: ...
    def update_fpga(self, data: BytesLike) -> None: ...
    def update_pll(self, data: BytesLike) -> None: ...
    def gpio(self, port: int, value: Optional[int] = None) -> Optional[int]: ...
    def bus_reset(self) -> None: ...
    def device_reset(self) -> None: ...

def open(
    number: Optional[int] = None,
    position: Optional[int] = None,
    device_dir: Optional[str] = None,
    interface_class: Optional[str] = None,
    timeout: Optional[float] = 10.0,
) -> Board: ...
