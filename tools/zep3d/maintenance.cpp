// SPDX-License-Identifier: LGPL-2.1-or-later
// update: firmware, FPGA and PLL images; gpio: one port's value; reset: the bus or the device.
#include <zlib.h>

#include <cstdio>

#include "client/limits.h"
#include "commands.h"
#include "errors.h"
#include "output.h"
#include "session.h"

namespace zep3d::tool {

// Sends an image to the board, reads or writes a GPIO port, or resets the bus or the device. Each
// command checks its operands, and the update also its image, before constructing a Session, so a
// usage error leaves the board unopened. Library calls then go through Session::Check, which
// watches the call and throws on any result but success; the device reset alone is called directly
// and reports through Session::Fail. Reaching kExitOk therefore means the call succeeded.
int RunUpdate(const Arguments& args) {
    ExpectOperands(args, 2, 2);
    const std::string& kind = args.operands[0];
    using UpdateCall = uint32_t (*const client::Library::*)(const uint8_t*, uint32_t);
    // Points at a function pointer inside the library table, so the three kinds share one sending
    // path below. It stays null for any other word, which is how an unknown kind is detected.
    UpdateCall call = nullptr;
    if (kind == "firmware") call = &client::Library::FirmwareUpdate;
    if (kind == "fpga") call = &client::Library::FpgaUpdate;
    if (kind == "pll") call = &client::Library::PllUpdate;
    if (call == nullptr)
        throw UsageError("update needs firmware, fpga or pll, not '" + kind.substr(0, 16) + "'");
    const std::string& path = args.operands[1];
    const std::vector<uint8_t> image = ReadWholeFile(path, client::kLargestImage);
    if (image.empty()) throw Failure("reading " + path + ": the file is empty");
    // Taken over the bytes in memory that are sent, so the printed value identifies this very
    // image even if the file changes meanwhile.
    const uint32_t crc =
        static_cast<uint32_t>(crc32(0L, image.data(), static_cast<uInt>(image.size())));

    Session session(args);
    const client::Library& lib = session.GetLibrary();
    {
        // The enclosing block ends the ticker, and with it its line on standard error, before the
        // result is printed.
        Ticker ticker("update " + kind);
        session.Check("sending the " + kind + " image to " + session.Name(), [&] {
            return (lib.*call)(image.data(), static_cast<uint32_t>(image.size()));
        });
    }
    std::printf("%s image %s sent to %s: %zu bytes, CRC-32 %s\n", kind.c_str(), path.c_str(),
                session.Name().c_str(), image.size(), Hex(crc, 8).c_str());
    return kExitOk;
}

int RunGpio(const Arguments& args) {
    // Must come before operands[0] is read; ExpectOperands runs only once the action is known,
    // because get and set take different counts.
    if (args.operands.empty()) throw UsageError("gpio needs 'get PORT' or 'set PORT VALUE'");
    const std::string& action = args.operands[0];
    if (action == "get") {
        ExpectOperands(args, 2, 2);
    } else if (action == "set") {
        ExpectOperands(args, 3, 3);
    } else {
        throw UsageError("gpio needs 'get' or 'set', not '" + action.substr(0, 16) + "'");
    }
    const uint32_t port = ParseNumber(args.operands[1], "port", client::kLargestGpioWord);
    // GpioAcc takes a pointer in both directions: a write passes the operand in, a read passes 0
    // as a placeholder. A failed read throws in Check, so the placeholder is not printed as a
    // result.
    uint32_t value = action == "set" ? ParseNumber(args.operands[2], "value", client::kLargestGpioWord) : 0;
    Session session(args);
    const client::Library& lib = session.GetLibrary();
    if (action == "set") {
        session.Check("writing GPIO port " + std::to_string(port) + " of " + session.Name(),
                      [&] { return lib.GpioAcc(ZEP3D_GPIO_WRITE, port, &value); });
        return kExitOk;
    }
    session.Check("reading GPIO port " + std::to_string(port) + " of " + session.Name(),
                  [&] { return lib.GpioAcc(ZEP3D_GPIO_READ, port, &value); });
    std::printf("%u (%s)\n", value, Hex(value, 8).c_str());
    return kExitOk;
}

int RunReset(const Arguments& args) {
    ExpectOperands(args, 1, 1);
    const std::string& what = args.operands[0];
    if (what != "bus" && what != "device") {
        throw UsageError("reset needs bus or device, not '" + what.substr(0, 16) + "'");
    }
    Session session(args);
    const client::Library& lib = session.GetLibrary();
    if (what == "bus") {
        session.Check("resetting the bus port of " + session.Name(),
                      [&] { return lib.BusReset(); });
        return kExitOk;
    }
    // Not watched: the reset replaces the library's device record, which an abort from the
    // watchdog would race with; its own waits end after about 12 seconds at most.
    Ticker ticker("reset device");
    const uint32_t result = lib.DeviceReset();
    if (result != ZEP3D_OK) session.Fail("resetting " + session.Name(), result);
    return kExitOk;
}

}  // namespace zep3d::tool
