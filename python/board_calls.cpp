// SPDX-License-Identifier: LGPL-2.1-or-later
// Board operations on the worker.
#include "python/board_calls.h"

#include <pybind11/pybind11.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "client/command_setting.h"
#include "client/recording.h"
#include "client/register_block.h"
#include "client/register_text.h"
#include "client/setting_transfer.h"
#include "python/errors.h"

namespace zep3d::python {
namespace {

namespace py = pybind11;

// Turns each board operation a script asks for into host layer calls on the board's worker thread.
// The functions prepare names and register addresses on the calling thread, hand a lambda to
// session.Work, and let Check or Fail throw when a call inside it goes wrong. Work returns only
// once the lambda has ended, so locals captured by reference carry the results back. After Ctrl-C
// the signal's exception leaves Work, so no half-filled result is returned. Work holds the board's
// turn, so no lambda here may call a function that starts Work itself.
std::string Hex(uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

// Names a register for error texts: reg 0x12 on slave 0x48 gives "register 0x12 of slave 0x48".
// With wide set the same register shows as 0x0012, so the text tells which address width was used.
std::string RegisterName(uint8_t slave, uint16_t reg, bool wide) {
    return "register " + Hex(reg, wide ? 4 : 2) + " of slave " + Hex(slave, 2);
}

// The setting file's bytes; OSError (FileNotFoundError, PermissionError, ...) when the system
// refuses it, ValueError when it is no setting file.
std::string ReadSettingFile(const std::string& path) {
    // Must run with the GIL held, as the failures below set Python exceptions; SendSettings
    // therefore calls it before it hands anything to the worker.
    files::ReadResult file = client::ReadSettingFile(path);
    switch (file.status) {
        case files::ReadStatus::kOk:
            return std::move(file.bytes);
        case files::ReadStatus::kMissing:
        case files::ReadStatus::kFailed:
            // Python picks the OSError subclass from errno, so the code kept in the result is put
            // back first: ENOENT gives FileNotFoundError. A failure without a system code leaves
            // the switch and ends as the ValueError below.
            if (file.error) {
                errno = file.error.value();
                PyErr_SetFromErrnoWithFilename(PyExc_OSError, path.c_str());
                throw py::error_already_set();
            }
            break;
        case files::ReadStatus::kTooLarge:
        case files::ReadStatus::kNotAFile:
            break;
    }
    throw py::value_error(client::SettingFileReadFailure(path, file));
}

}  // namespace

ZEP3D_STATUS ReadStatus(BoardSession& session) {
    ZEP3D_STATUS status{};
    // GetBoard raises here when the board is closed, before any work is queued.
    const std::string name = session.GetBoard().Name();
    session.Work([&](const client::Library& library) {
        session.Check("reading the status of " + name, [&] { return library.GetStatus(&status); });
    });
    return status;
}

BoardInfo ReadInfo(BoardSession& session) {
    BoardInfo info;
    const std::string name = session.GetBoard().Name();
    session.Work([&](const client::Library&) {
        // The outcome says how the report ended, and the switch turns that into the module's
        // exceptions. Fail gets the failure kind noted in the outcome, so it need not ask the
        // session for it.
        const client::ReportOutcome outcome =
            client::ReadBoardReport(session.GetClientSession(), false, info);
        switch (outcome.ending) {
            case client::ReportOutcome::Ending::kStatusFailed:
                session.Fail("reading the status of " + name, outcome.status.result,
                             outcome.status.failure);
            case client::ReportOutcome::Ending::kInterrupted:
                throw WorkCancelled{};
            case client::ReportOutcome::Ending::kDone:
                break;
        }
    });
    return info;
}

std::vector<uint8_t> ReadRegisters(BoardSession& session, uint8_t slave, uint16_t reg, bool wide,
                                   std::size_t count) {
    // The vector's size is what tells the host layer how many registers to read: count 4 gives
    // four zeroed bytes to fill. A failed read throws in Check, so these zeros are not handed out
    // as register values.
    std::vector<uint8_t> values(count);
    const auto address = client::RegisterAddressBytes(reg, wide);
    session.Work([&](const client::Library& library) {
        session.Check("reading " + RegisterName(slave, reg, wide),
                      [&] { return client::ReadRegisters(library, slave, address, values); });
    });
    return values;
}

// The number of bytes in values sets how many are written. The span is not copied here, so the
// caller's bytes must stay alive and unchanged until Work returns, although the GIL is released
// meanwhile.
void WriteRegisters(BoardSession& session, uint8_t slave, uint16_t reg, bool wide,
                    std::span<const uint8_t> values) {
    const auto address = client::RegisterAddressBytes(reg, wide);
    session.Work([&](const client::Library& library) {
        session.Check("writing " + RegisterName(slave, reg, wide),
                      [&] { return client::WriteRegisters(library, slave, address, values); });
    });
}

SettingsSent SendSettings(BoardSession& session, const std::string& path) {
    // The whole file is in memory before the board is touched, so an unreadable file fails with no
    // register written.
    std::istringstream file(ReadSettingFile(path));
    client::SettingTransfer sent;
    session.Work([&](const client::Library&) {
        sent = client::SendSettingScript(session.GetClientSession(), file);
        // Only a completed script gets past this switch. A failed write passes on the kind kept in
        // the transfer, so a time-out and an error result raise different kinds of BoardFailure.
        switch (sent.run.ending) {
            case client::SettingRunOutcome::Ending::kStopped:
                throw WorkCancelled{};
            case client::SettingRunOutcome::Ending::kWriteFailed:
                session.Fail(sent.FailureLine(path), sent.run.result, sent.failure);
            case client::SettingRunOutcome::Ending::kCompleted:
                break;
        }
    });
    return {sent.run.writes, sent.run.skipped};
}

std::vector<std::vector<uint8_t>> Record(BoardSession& session, uint32_t frames, double seconds) {
    const std::string name = session.GetBoard().Name();
    client::Recording recording(session.GetClientSession());  // its room before any board call
    // failedStep is dereferenced only when the outcome is not Ok. Fail throws, so a failed Start
    // or Stop keeps the later steps from running.
    const auto check = [&](const client::RecordingOutcome& outcome) {
        if (!outcome.Ok())
            session.Fail(client::RecordingStepText(*outcome.failedStep, name),
                         outcome.call.result, outcome.call.failure);
    };
    session.Work([&](const client::Library&) {
        check(recording.Start(frames));
        // Seconds become whole milliseconds with the rest cut off: 1.5 gives 1500 and 0.0004 gives
        // 0. A false from Wait is taken as cancellation, and Stop and Fetch are then not reached.
        if (!recording.Wait(std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000))))
            throw WorkCancelled{};
        check(recording.Stop());
        // Fetching waits for a successful Stop and is left out when nothing was recorded, so an
        // empty recording is not treated as a failure.
        if (!recording.RecordedNothing()) check(recording.Fetch());
    });
    std::vector<std::vector<uint8_t>> files;
    // The bytes are copied because the returned vectors outlive the recording, which ends with
    // this function.
    for (const auto file : recording.Files()) files.emplace_back(file.begin(), file.end());
    return files;
}

void UpdateImage(BoardSession& session, ImageKind kind, std::span<const uint8_t> image) {
    using UpdateCall = uint32_t (*const client::Library::*)(const uint8_t*, uint32_t);
    // The library's entry points are function pointers kept as data members, so this selects a
    // member; library.*call later reads the pointer from the build this board is open on. Kinds
    // other than firmware and FPGA take the PLL branch.
    const UpdateCall call = kind == ImageKind::kFirmware ? &client::Library::FirmwareUpdate
                            : kind == ImageKind::kFpga   ? &client::Library::FpgaUpdate
                                                         : &client::Library::PllUpdate;
    // Has to follow the same choice as call above, or the error text would name a different image
    // than the one sent.
    const char* what = kind == ImageKind::kFirmware ? "firmware"
                       : kind == ImageKind::kFpga   ? "FPGA"
                                                    : "PLL";
    const std::string name = session.GetBoard().Name();
    session.Work([&](const client::Library& library) {
        session.Check(std::string("sending the ") + what + " image to " + name, [&] {
            return (library.*call)(image.data(), static_cast<uint32_t>(image.size()));
        });
    });
}

uint32_t GpioRead(BoardSession& session, uint32_t port) {
    uint32_t value = 0;
    const std::string name = session.GetBoard().Name();
    session.Work([&](const client::Library& library) {
        // GpioAcc serves both directions, told apart by its first argument; for a read the library
        // stores the port's value through the pointer.
        session.Check("reading GPIO port " + std::to_string(port) + " of " + name,
                      [&] { return library.GpioAcc(ZEP3D_GPIO_READ, port, &value); });
    });
    return value;
}

void GpioWrite(BoardSession& session, uint32_t port, uint32_t value) {
    const std::string name = session.GetBoard().Name();
    session.Work([&](const client::Library& library) {
        // The value goes in by address here too. It is this function's own copy, which stays alive
        // because Work blocks until the call has ended.
        session.Check("writing GPIO port " + std::to_string(port) + " of " + name,
                      [&] { return library.GpioAcc(ZEP3D_GPIO_WRITE, port, &value); });
    });
}

void BusReset(BoardSession& session) {
    const std::string name = session.GetBoard().Name();
    session.Work([&](const client::Library& library) {
        session.Check("resetting the bus port of " + name, [&] { return library.BusReset(); });
    });
}

void DeviceReset(BoardSession& session) {
    const std::string name = session.GetBoard().Name();
    session.Work([&](const client::Library& library) {
        // Not watched: the reset replaces the library's device record, which an abort from the
        // watchdog would race with; its own waits end after about 12 seconds at most.
        const uint32_t result = library.DeviceReset();
        // Without Check the result has to be compared by hand; Fail still asks the session what
        // kind of failure it was.
        if (result != ZEP3D_OK) session.Fail("resetting " + name, result);
    });
}

bool ReadVsyncNegative(BoardSession& session) {
    // Starts its own Work through ReadRegisters, so it must not be called from inside work. One
    // register is asked for, so values[0] exists, and a failed read has already thrown.
    const auto values = ReadRegisters(session, client::kBoardControllerSlave,
                                      client::kSyncPolarityRegisterAddress, false, 1);
    return (values[0] & client::kSyncPolarityBit) != 0;
}

void WriteCommandSetting(BoardSession& session, int32_t pictureType, bool vsyncNegative) {
    const std::string name = session.GetBoard().Name();
    session.Work([&](const client::Library& library) {
        const auto address = [](uint8_t reg) { return client::RegisterAddressBytes(reg, false); };
        // The three callbacks return the library's result instead of throwing as Check does, so
        // ApplyCommandSetting can report which step failed. They use the client's register
        // functions because this file's ReadRegisters would start a second Work and wait for a
        // turn already held. Watched still throws WorkCancelled once the board's work is
        // cancelled.
        const client::CommandSettingGateway gateway{
            [&](uint8_t reg, uint8_t& value) {
                return session.Watched(
                    [&] {
                        return client::ReadRegisters(library, client::kBoardControllerSlave,
                                                     address(reg), std::span(&value, 1));
                    },
                    session.Timeout());
            },
            [&](uint8_t reg, uint8_t value) {
                return session.Watched(
                    [&] {
                        return client::WriteRegisters(library, client::kBoardControllerSlave,
                                                      address(reg), std::span(&value, 1));
                    },
                    session.Timeout());
            },
            [&](const ZEP3D_PARAM& param) {
                return session.Watched(
                    [&] {
                        // SetParam takes a pointer to non-const data while the gateway passes a
                        // const reference, so the library gets a copy.
                        ZEP3D_PARAM copy = param;
                        return library.SetParam(&copy);
                    },
                    session.Timeout());
            }};
        // The viewer sends monitoring mode 1 with every setting.
        const auto outcome =
            client::ApplyCommandSetting(gateway, pictureType, vsyncNegative ? 1 : 0, 1);
        switch (outcome.step) {
            case client::CommandSettingStep::kReadFailed:
                session.Fail("reading the board controller of " + name, outcome.result);
            case client::CommandSettingStep::kWriteFailed:
                session.Fail("writing the board controller of " + name, outcome.result);
            case client::CommandSettingStep::kParameterFailed:
                session.Fail("setting the parameters of " + name, outcome.result);
            case client::CommandSettingStep::kDone:
                break;
        }
    });
    // Reached only after a completed setting: a failure or Ctrl-C leaves Work as an exception, and
    // PictureType then keeps giving the earlier type.
    session.RememberPictureType(pictureType);
}

}  // namespace zep3d::python
