// SPDX-License-Identifier: LGPL-2.1-or-later
// i2c: registers of any slave on the board's bus; send: a setting file through the viewer's
// script runner.

#include <cstdio>
#include <sstream>
#include <vector>

#include "client/limits.h"
#include "client/register_block.h"
#include "client/setting_transfer.h"
#include "commands.h"
#include "errors.h"
#include "output.h"
#include "session.h"

namespace zep3d::tool {
namespace {

// What one block transfer carries (client::kLargestRegisterBlock) is more; these keep lines
// readable.
constexpr uint64_t kLargestReadCount = 256;
// Counts only the values after the action, slave and register, so a set command has at most 259
// operands.
constexpr std::size_t kLargestWriteValues = 256;

}  // namespace

// Reads or writes consecutive values through one client call. Both branches share the parsing of
// slave and register, and each opens its Session only after its last operand has been parsed, so a
// mistyped value cannot leave a write half done.
int RunI2c(const Arguments& args) {
    if (args.operands.empty()) throw UsageError("i2c needs 'get' or 'set'");
    const std::string& action = args.operands[0];
    const bool wide = args.Has("reg16");
    if (action == "get") {
        ExpectOperands(args, 3, 4);
    } else if (action == "set") {
        // This test must precede the next one: the size is unsigned, and subtracting 3 from a
        // smaller count would wrap to a huge number.
        if (args.operands.size() < 4) throw UsageError("i2c set needs SLAVE REG VALUE...");
        if (args.operands.size() - 3 > kLargestWriteValues) {
            throw UsageError("i2c set writes at most " + std::to_string(kLargestWriteValues) +
                             " values");
        }
    } else {
        throw UsageError("i2c needs 'get' or 'set', not '" + action.substr(0, 16) + "'");
    }
    const uint32_t slave = ParseNumber(args.operands[1], "slave address", client::kLargestSlave);
    const uint32_t reg = ParseNumber(args.operands[2], "register", client::kLargestRegister);
    // A register above the 8-bit range selects the wide address by itself; --reg16 is needed for a
    // low register on a slave that expects two address bytes.
    const std::vector<uint8_t> address = client::RegisterAddressBytes(
        static_cast<uint16_t>(reg), wide || reg > client::kLargest8BitRegister);
    // The digits follow the address width: register 5 shows as 0x05, and as 0x0005 with --reg16.
    const std::string where =
        "register " + Hex(reg, wide || reg > 0xFF ? 4 : 2) + " of slave " + Hex(slave, 2);

    if (action == "get") {
        const uint32_t count = args.operands.size() == 4
                                   ? ParseNumber(args.operands[3], "count", kLargestReadCount, 1)
                                   : 1;
        Session session(args);
        const client::Library& lib = session.GetLibrary();
        // The vector's size is what tells ReadRegisters how many values to read, so it must be set
        // before the call.
        std::vector<uint8_t> values(count);
        session.Check("reading " + where,
                      [&] { return client::ReadRegisters(lib, slave, address, values); });
        // The blank goes before every value but the first, which leaves none at the end of the
        // line.
        for (std::size_t i = 0; i < values.size(); ++i)
            std::printf("%s%s", i == 0 ? "" : " ", Hex(values[i], 2).c_str());
        std::printf("\n");
        return kExitOk;
    }
    std::vector<uint8_t> values;
    for (std::size_t i = 3; i < args.operands.size(); ++i) {
        values.push_back(
            static_cast<uint8_t>(ParseNumber(args.operands[i], "value", client::kLargestRegisterValue)));
    }
    Session session(args);
    const client::Library& lib = session.GetLibrary();
    session.Check("writing " + where,
                  [&] { return client::WriteRegisters(lib, slave, address, values); });
    return kExitOk;
}

// Reads the whole setting file first, then opens the board and sends from memory. An unreadable
// file thus fails before the board is opened, and later changes to the file do not affect the run.
int RunSend(const Arguments& args) {
    ExpectOperands(args, 1, 1);
    const std::string path = args.operands[0];
    const files::ReadResult read = client::ReadSettingFile(path);
    if (read.status != files::ReadStatus::kOk)
        throw Failure(client::SettingFileReadFailure(path, read));
    std::istringstream file(read.bytes);

    Session session(args);
    // SendSettingScript is not called through Session::Check, which would make this test itself,
    // so an earlier Ctrl-C is caught here before the first write.
    if (Interrupted()) throw Interruption("interrupted");
    const client::SettingTransfer sent = client::SendSettingScript(session.GetBoardSession(), file);
    const client::SettingRunOutcome& outcome = sent.run;
    switch (outcome.ending) {
        case client::SettingRunOutcome::Ending::kStopped:
            throw Interruption("send " + path + ": interrupted after " +
                               std::to_string(outcome.writes) + " writes");
        // Needs no break because Session::Fail does not return. The failure kind comes from the
        // transfer itself, so the overload that takes it is used instead of asking the session.
        case client::SettingRunOutcome::Ending::kWriteFailed:
            session.Fail(sent.FailureLine(path), outcome.result, sent.failure);
        case client::SettingRunOutcome::Ending::kCompleted:
            break;
    }
    std::printf("%s: %zu writes sent to %s", path.c_str(), outcome.writes, session.Name().c_str());
    // Skipped lines do not make the command fail: they are counted in the summary and the exit
    // code stays kExitOk.
    if (outcome.skipped > 0)
        std::printf(", %zu lines without a usable number skipped", outcome.skipped);
    std::printf("\n");
    return kExitOk;
}

}  // namespace zep3d::tool
