// SPDX-License-Identifier: LGPL-2.1-or-later
// The board's I2C bus: devices with register files addressed by a register pointer that a
// write sets from its first byte(s) and that reads and writes advance.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <span>
#include <vector>

namespace zep3d::boardsim {

class RegisterDevice {
public:
    // `addressBytes`: 1, 2 or 4 bytes of register address at the start of each write.
    RegisterDevice(unsigned addressBytes, size_t size, bool writable);

    // A write as on the bus after the slave address: register address, then values. A write
    // shorter than the address width sets the pointer from the bytes it has.
    void Write(std::span<const uint8_t> bytes);
    // Reads from the pointer on; registers past the end read as 0.
    void Read(std::span<uint8_t> out);

    uint8_t At(uint32_t reg) const { return reg < regs_.size() ? regs_[reg] : 0; }
    void Set(uint32_t reg, uint8_t value) {
        if (reg < regs_.size()) regs_[reg] = value;
    }
    void Replace(std::vector<uint8_t> contents) { regs_ = std::move(contents); }
    size_t size() const { return regs_.size(); }
    uint32_t Pointer() const { return pointer_; }

private:
    uint32_t Advance(uint32_t reg) const;

    unsigned addressBytes_;
    bool writable_;
    std::vector<uint8_t> regs_;
    uint32_t pointer_ = 0;
};

// One transfer as the board saw it, for tests.
struct I2cTransaction {
    uint8_t slave = 0;
    bool read = false;
    uint32_t options = 0;
    std::vector<uint8_t> bytes;  // written, or read back
};

// The board controller's registers that the host uses.
namespace reg {
inline constexpr uint8_t kInputMode = 0x00;     // bit 6: 16-bit input mode
inline constexpr uint8_t kBoardVersion = 0x09;  // 0x09..0x0E: version, PLL value (LE), spare
inline constexpr uint8_t kCameraPower = 0x20;   // bit 2: camera powered
inline constexpr uint8_t kSyncPolarity = 0x38;  // bit 6: VS negative
inline constexpr uint8_t kCameraPowerBit = 0x04;
}  // namespace reg

inline constexpr uint8_t kBoardControllerSlave = 0x08;
inline constexpr uint8_t kSensorSlave = 0x3C;
inline constexpr uint8_t kRecordIndexSlave = 12;

class I2cBus {
public:
    I2cBus();
    // False when no device answers at `slave` (a NACK).
    bool Write(uint8_t slave, uint32_t options, std::span<const uint8_t> bytes);
    bool Read(uint8_t slave, uint32_t options, std::span<uint8_t> out);

    RegisterDevice& Controller() { return *devices_.at(kBoardControllerSlave); }
    const RegisterDevice& Controller() const { return *devices_.at(kBoardControllerSlave); }
    const RegisterDevice& Sensor() const { return *devices_.at(kSensorSlave); }
    RegisterDevice& Sensor() { return *devices_.at(kSensorSlave); }
    RegisterDevice& RecordIndex() { return *devices_.at(kRecordIndexSlave); }
    const RegisterDevice* Device(uint8_t slave) const;
    const std::deque<I2cTransaction>& Log() const { return log_; }

private:
    void Remember(I2cTransaction t);

    std::map<uint8_t, std::unique_ptr<RegisterDevice>> devices_;
    std::deque<I2cTransaction> log_;
};

}  // namespace zep3d::boardsim
