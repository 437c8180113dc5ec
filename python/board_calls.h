// SPDX-License-Identifier: LGPL-2.1-or-later
// What a script does with an open board, each on the board's worker through the host layer:
// status and information, registers, setting files, recordings, image updates, GPIO, resets and
// the command setting. Arguments are checked by the binding before these run.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "client/board_report.h"
#include "python/board_session.h"

namespace zep3d::python {

ZEP3D_STATUS ReadStatus(BoardSession& session);

// The board's report without its descriptor reads.
using BoardInfo = client::BoardReport;
BoardInfo ReadInfo(BoardSession& session);

std::vector<uint8_t> ReadRegisters(BoardSession& session, uint8_t slave, uint16_t reg, bool wide,
                                   std::size_t count);
void WriteRegisters(BoardSession& session, uint8_t slave, uint16_t reg, bool wide,
                    std::span<const uint8_t> values);

struct SettingsSent {
    std::size_t writes = 0;
    std::size_t skipped = 0;
};
// The file is read whole first (at most kLargestSettingFile bytes); raises OSError for a file
// that cannot be read and zep3d errors for a failing write.
SettingsSent SendSettings(BoardSession& session, const std::string& path);

// Records for `seconds` (or until `frames` frames), then fetches the JPEG files.
std::vector<std::vector<uint8_t>> Record(BoardSession& session, uint32_t frames, double seconds);

enum class ImageKind { kFirmware, kFpga, kPll };
void UpdateImage(BoardSession& session, ImageKind kind, std::span<const uint8_t> image);

uint32_t GpioRead(BoardSession& session, uint32_t port);
void GpioWrite(BoardSession& session, uint32_t port, uint32_t value);

void BusReset(BoardSession& session);
void DeviceReset(BoardSession& session);

// The board's sync polarity bit.
bool ReadVsyncNegative(BoardSession& session);
// Writes picture type and sync polarity as the viewer's command setting dialog does.
void WriteCommandSetting(BoardSession& session, int32_t pictureType, bool vsyncNegative);

}  // namespace zep3d::python
