// SPDX-License-Identifier: LGPL-2.1-or-later
// The help texts: the overview and one page per subcommand.
#include <cstdio>
#include <map>
#include <string>

#include "commands.h"

namespace zep3d::tool {
namespace {

// Holds the help texts as string literals built into the program and prints one of them. PrintHelp
// looks a subcommand up in kPages and writes its page to stdout, or kOverview when there is no
// page. The texts are plain data: the defaults, limits and option names in them are written out by
// hand, not taken from the constants the subcommands use, so a change there needs the same change
// here. For example, grab's default of 5 seconds and its limit of 100000 frames stand both in its
// page and in grab.cpp.
constexpr const char* kOverview = R"(Usage: zep3d [OPTIONS] SUBCOMMAND [ARGUMENTS]

Drives camera interface boards from the command line, through the slot-1 build of the device
library (libZEP3D1).

Subcommands:
  list                         the boards of the device directory, both interface classes
  info                         status, versions, sizes, cut window, information registers
  i2c get SLAVE REG [COUNT]    read registers of any slave on the board's I2C bus
  i2c set SLAVE REG VALUE...   write registers
  send FILE                    send a setting file (.dat script of register writes and waits)
  grab -o FILE [--count K]     monitored frames to .png, .bmp or .raw/.yuv files
  grab --stats [--seconds S]   stream for a time; print frames/s, MB/s and dropped frames
  record -o FILE.jpg           record on the board, stop, fetch; one JPEG file per frame
  update firmware|fpga|pll FILE   load an image into the board
  gpio get PORT | gpio set PORT VALUE
  reset bus|device
  udev-rule --vendor V --product P   install the udev rule for real boards (as root)
  serve [OPTION]...            the boards over RTSP: runs zep3d-serve (zep3d serve --help)
  help [SUBCOMMAND]            this text, or one subcommand's

Options for every subcommand:
  --board N          the board whose number is N
  --position P       the board at position P of its class (default: position 0)
  --class C          primary | single-pair: the interface class to use
  --device-dir DIR   where boards are found (default: $ZEP3D_DEVICE_DIR, else /dev/zep3d
                     where the udev rule links real boards, else $XDG_RUNTIME_DIR/zep3d,
                     else /tmp/zep3d-<uid>)
  --timeout S        seconds one board call or one wait for a frame may take (default 10;
                     0: no bound). A board that does not answer in time is given up.
  -h, --help         help
  --version          the device library's version text

Numbers are decimal or hexadecimal with 0x (0x3c). Ctrl-C ends any wait and closes the board.
Exit status: 0 success, 1 the board, the library or a file failed, 2 bad usage, 130
interrupted by Ctrl-C. Every failure prints one line naming what failed and why.
)";

// One page per key, and a key must be spelled as Dispatch in main.cpp compares it. A subcommand
// without an entry is no error: its help is then the overview. serve needs no page, since main
// runs zep3d-serve for "zep3d help serve". Each raw string begins right after its opening
// parenthesis, so that no blank line is printed first, and ends with a line break of its own. A
// closing parenthesis directly followed by a double quote would end the literal early, so a page
// must not contain that pair. The map stores only pointers, which stay valid because literals live
// as long as the program.
const std::map<std::string, const char*> kPages = {
    {"list", R"(Usage: zep3d list [--json] [--class C] [--device-dir DIR]

One line per board: its position in its class folder, its board number, its interface class,
and whether another program has it open (open mode 1 or 2), learnt by opening it briefly, with
the program and its process id when it holds mode 1 (the mode programs stream in). Without
--class both classes are listed; the library serves one class per directory, so a directory
that holds both is listed class by class. --json prints a JSON array of objects {"position",
"board", "class", "open_elsewhere", "open_mode1", "open_mode2", "holder"} (null where the
library keeps no open mark, board numbers above 7, or where no holder is known).
)"},
    {"info", R"(Usage: zep3d info [--json] [board options]

The board's status record (StatusBA, StatusOP), hardware and firmware versions formatted as the
viewer's information panel shows them, the camera picture size, the cut window, the board
version and PLL value from the board controller's information registers (slave 0x08, register
0x09 on), the library's version, and whether the board gives each kind of USB descriptor
(device, configuration, interface, strings; the library reports readability, not contents).
)"},
    {"i2c", R"(Usage: zep3d i2c get SLAVE REG [COUNT] [--reg16]
       zep3d i2c set SLAVE REG VALUE... [--reg16]

SLAVE is the 7-bit address (0 to 0x7f): the board controller is 0x08, a camera sensor often
0x3c. REG goes on the bus as one byte, or as two (high byte first) when it is above 0xff or with
--reg16, as sensors with 16-bit register addresses need. get reads COUNT bytes (1 to 256,
default 1) from REG on and prints them in hexadecimal; set writes the VALUEs (0 to 0xff each,
at most 256) from REG on, in one transfer.
)"},
    {"send", R"(Usage: zep3d send FILE [board options]

Sends a setting file, line by line, exactly as the viewer's "Sends" does: one I2C write per data
line (slave first, then the bytes; a field above 0xff is sent as two bytes), "wait,<ms>" pauses
(at most a minute each), lines starting with # or ; are comments; Windows line ends, a byte-order
mark and upper case are fine. The first write the board refuses ends the file with the line
quoted; the lines before it stay applied. Only regular files of at most 16 MiB are read.
)"},
    {"grab", R"(Usage: zep3d grab -o FILE [--count K] [--type T] [board options]
       zep3d grab --stats [--seconds S] [board options]

Starts the board's monitor stream over the whole camera picture and writes K frames (default 1,
at most 100000). The format follows FILE's extension: .png (24-bit colour), .bmp (24-bit, as the
viewer saves), .raw or .yuv (the frame's bytes as the board sent them). Several frames get
numbered names: frame.png gives frame-000.png, frame-001.png ... A file appears only when it is
whole. --type names the camera's byte order: uyvy, uyvy-16, yuy2 or yuy2-16 (default: uyvy, or
uyvy-16 when the board controller reports a 16-bit input).

--stats streams for S seconds (default 5) without writing files and prints the frames per
second received, the frame rate the board reports, MB/s (10^6 bytes) and the frames the board
dropped (summed from the frame headers).
)"},
    {"record", R"(Usage: zep3d record -o FILE.jpg [--frames N] [--seconds S] [board options]

Starts a recording into the board's memory (N frames at most, 1 to 16; default: the board's
own), waits S seconds or, without --seconds, until Ctrl-C, stops it, fetches the recorded memory
and writes each rebuilt frame as a JPEG file of its own: FILE-000.jpg, FILE-001.jpg ...
)"},
    {"update", R"(Usage: zep3d update firmware|fpga|pll FILE [board options]

Loads the image in FILE (at most 256 MiB) into the board: the image is announced with its type
and size and then streamed. The board's acceptance is not read back; the size and CRC-32 of what
was sent are printed, so that they can be compared with what the board reports.
)"},
    {"gpio", R"(Usage: zep3d gpio get PORT
       zep3d gpio set PORT VALUE

Reads or writes the value of one general-purpose I/O port of the board (32-bit numbers).
)"},
    {"reset", R"(Usage: zep3d reset bus|device

bus: resets the board's USB port, which ends every transfer still pending (in any program).
device: resets the board itself and waits until it is back (about 3 seconds; gives up after 12).
)"},
    {"udev-rule",
     R"(Usage: zep3d udev-rule --vendor VVVV --product PPPP [--single-pair-product PPPP]
                       [--group GROUP] [--root DIR]

Installs the udev rule for real boards: it gives the user at the seat access to each board and
links it into /dev/zep3d, where programs find boards without settings. The ids are the boards'
USB vendor and product ids, four hexadecimal digits each as lsusb shows them; --product is the
id of boards of the primary interface class, --single-pair-product that of single-pair boards
(give either or both). The rule goes to DIR/etc/udev/rules.d/70-zep3d.rules (DIR is / unless
given; writing there needs root). For /, udev then reloads its rules; unplug the boards and
plug them in again. The template is /usr/share/zep3d/udev/70-zep3d.rules.in.
--group also gives each board to the group GROUP (mode 0660), so that a service running as a
member of it, such as zep3d-serve, reaches the boards without a seat.
)"},
};

}  // namespace

// Called by main with the parsed subcommand name once help was asked for, before the device
// directory is prepared, so help works without a board or a valid directory. An empty name, as
// when no subcommand was given, matches no key and so gives the overview. An unknown name is
// handled the same way and is not reported here; rejecting one is left to the caller.
void PrintHelp(const std::string& command) {
    // The match is exact and case-sensitive: "i2c" finds its page, "I2C" does not. find leaves the
    // map as it is and returns end() for a missing key, so page must not be dereferenced before
    // the test below.
    const auto page = kPages.find(command);
    // fputs writes the text as it stands, so a percent sign added to a page needs no doubling, as
    // it would in a printf format. It adds no line break either, so each text has to bring its own
    // last one.
    std::fputs(page == kPages.end() ? kOverview : page->second, stdout);
}

}  // namespace zep3d::tool
