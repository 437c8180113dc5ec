#!/usr/bin/python3
# SPDX-License-Identifier: LGPL-2.1-or-later
"""Writes the Windows program's resource script and icon from the viewer's own resource sources.

The string table (string_table.cpp), icon 128 (the XPM of viewer_icon.cpp) and the product
version (viewer_resources.h) stay single sources; this turns them into zepsam4.rc (STRINGTABLE,
ICON, VERSIONINFO) and zepsam4.ico for windres.

Usage: make_windows_resources.py RES_SOURCE_DIR OUTPUT_DIR
"""
import re
import struct
import sys
from pathlib import Path


def c_strings(text):
    return [bytes(s, "utf-8").decode("unicode_escape") for s in re.findall(r'"((?:[^"\\]|\\.)*)"', text)]


def string_table(source):
    entries = re.findall(r'\{\s*(\d+)\s*,\s*"((?:[^"\\]|\\.)*)"\s*\}', source)
    if not entries:
        sys.exit("make_windows_resources: no string table entries found")
    return [(int(number), text) for number, text in entries]


def xpm_pixels(source):
    body = source[source.index("kIcon[]"):]
    lines = c_strings(body[: body.index("};")])
    width, height, colours, per_pixel = (int(v) for v in lines[0].split()[:4])
    palette = {}
    for line in lines[1 : 1 + colours]:
        key, value = line[:per_pixel], line[per_pixel:].split()[-1]
        palette[key] = None if value.lower() == "none" else int(value.lstrip("#"), 16)
    rows = lines[1 + colours : 1 + colours + height]
    return width, height, [[palette[row[x * per_pixel : (x + 1) * per_pixel]] for x in range(width)] for row in rows]


def ico(width, height, rows):
    """One 32-bit image with its AND mask, bottom-up as icon images are stored."""
    pixels = bytearray()
    for row in reversed(rows):
        for rgb in row:
            pixels += struct.pack("<BBBB", 0, 0, 0, 0) if rgb is None else struct.pack(
                "<BBBB", rgb & 0xFF, rgb >> 8 & 0xFF, rgb >> 16 & 0xFF, 0xFF)
    mask_stride = ((width + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(mask_stride)
        for x, rgb in enumerate(row):
            if rgb is None:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    header = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
    image = header + pixels + mask
    return struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", width, height, 0, 0, 1, 32, len(image), 22) + image


def rc_text(text):
    return text.replace("\\", "\\\\").replace('"', '""')


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    source, out = Path(sys.argv[1]), Path(sys.argv[2])
    strings = string_table((source / "string_table.cpp").read_text(encoding="utf-8"))
    version = re.search(r'kProductVersion\[\]\s*=\s*"([\d.]+)"', (source / "viewer_resources.h").read_text())
    if not version:
        sys.exit("make_windows_resources: no product version found")
    dotted = version.group(1)
    commas = dotted.replace(".", ",")
    icon_id = re.search(r"kMainIcon\s*=\s*(\d+)", (source / "resource_ids.h").read_text()).group(1)
    width, height, rows = xpm_pixels((source / "viewer_icon.cpp").read_text())
    (out / "zepsam4.ico").write_bytes(ico(width, height, rows))
    lines = [
        "// Written by make_windows_resources.py from the viewer's resource sources.",
        "#pragma code_page(65001)",
        "#include <winver.h>",
        f'{icon_id} ICON "zepsam4.ico"',
        "STRINGTABLE",
        "BEGIN",
        *[f'  {number}, "{rc_text(text)}"' for number, text in strings],
        "END",
        "VS_VERSION_INFO VERSIONINFO",
        f"FILEVERSION {commas}",
        f"PRODUCTVERSION {commas}",
        "FILEOS VOS_NT_WINDOWS32",
        "FILETYPE VFT_APP",
        "BEGIN",
        '  BLOCK "StringFileInfo"',
        "  BEGIN",
        '    BLOCK "040904B0"',
        "    BEGIN",
        '      VALUE "FileDescription", "ZEPsam4 camera interface board viewer"',
        f'      VALUE "FileVersion", "{dotted}"',
        '      VALUE "InternalName", "ZEPsam4"',
        '      VALUE "OriginalFilename", "ZEPsam4.exe"',
        '      VALUE "ProductName", "ZEPsam4_Zuvo"',
        f'      VALUE "ProductVersion", "{dotted}"',
        "    END",
        "  END",
        '  BLOCK "VarFileInfo"',
        "  BEGIN",
        '    VALUE "Translation", 0x409, 1200',
        "  END",
        "END",
    ]
    (out / "zepsam4.rc").write_text("\n".join(lines) + "\n", encoding="utf-8")


if __name__ == "__main__":
    main()
