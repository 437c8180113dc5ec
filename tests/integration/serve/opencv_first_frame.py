# SPDX-License-Identifier: LGPL-2.1-or-later
"""Reads the first frame of an RTSP address with OpenCV's FFmpeg back end, as the snippet of
docs/serve.md does, and writes it as "WIDTH HEIGHT\\n" followed by its BGR bytes."""
import os
import sys

os.environ["OPENCV_FFMPEG_CAPTURE_OPTIONS"] = "rtsp_transport;tcp"
import cv2  # noqa: E402  (reads the options above when a capture opens)

address, output = sys.argv[1], sys.argv[2]
capture = cv2.VideoCapture(address, cv2.CAP_FFMPEG)
capture.set(cv2.CAP_PROP_BUFFERSIZE, 1)
ok, frame = capture.read()
if not ok:
    sys.exit("OpenCV read no frame from " + address)
height, width = frame.shape[:2]
with open(output, "wb") as out:
    out.write(f"{width} {height}\n".encode())
    out.write(frame.tobytes())
