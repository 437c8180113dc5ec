// SPDX-License-Identifier: LGPL-2.1-or-later
// I2C devices of the board: its own controller, a camera sensor, the recording index.
#include "boardsim/model/i2c_bus.h"

namespace zep3d::boardsim {

namespace {
// Models the I2C slaves as register files in a map keyed by slave address. A transfer finds its
// device, passes the bytes on and is noted in a log of the last 256, including transfers that no
// device answered. Each device keeps its register pointer between transfers, so a register is read
// by writing its address first and reading next.
constexpr size_t kLogLength = 256;
}

RegisterDevice::RegisterDevice(unsigned addressBytes, size_t size, bool writable)
    : addressBytes_(addressBytes), writable_(writable), regs_(size, 0) {}

uint32_t RegisterDevice::Advance(uint32_t reg) const {
    // 8- and 16-bit addresses wrap like the device's address counter; 32-bit ones do not.
    if (addressBytes_ == 1) return (reg + 1) & 0xFF;
    if (addressBytes_ == 2) return (reg + 1) & 0xFFFF;
    return reg + 1;
}

void RegisterDevice::Write(std::span<const uint8_t> bytes) {
    size_t addressLength = std::min<size_t>(addressBytes_, bytes.size());
    if (addressLength == 0) return;  // an empty write only addresses the slave
    uint32_t reg = 0;
    // The address comes high byte first: 0x12, 0x34 selects register 0x1234.
    for (size_t i = 0; i < addressLength; ++i) reg = (reg << 8) | bytes[i];
    pointer_ = reg;
    for (size_t i = addressLength; i < bytes.size(); ++i) {
        // A value for a read-only or absent register is dropped, but the pointer still moves, so
        // the bytes after it land where they belong.
        if (writable_ && pointer_ < regs_.size()) regs_[pointer_] = bytes[i];
        pointer_ = Advance(pointer_);
    }
}

void RegisterDevice::Read(std::span<uint8_t> out) {
    for (uint8_t& b : out) {
        b = At(pointer_);
        pointer_ = Advance(pointer_);
    }
}

I2cBus::I2cBus() {
    devices_[kBoardControllerSlave] = std::make_unique<RegisterDevice>(1, 256, true);
    devices_[kSensorSlave] = std::make_unique<RegisterDevice>(2, 65536, true);
    // Starts with no registers and ignores values written over the bus; its contents come only
    // through Replace.
    devices_[kRecordIndexSlave] = std::make_unique<RegisterDevice>(4, 0, false);
    // The devices must be in the map by now, because Controller() looks its slave up with at(),
    // which throws when it is absent.
    RegisterDevice& c = Controller();
    c.Set(reg::kInputMode, 0x05);
    c.Set(reg::kBoardVersion, 3);  // board version 03, then the PLL value 1000000 (LE)
    c.Set(reg::kBoardVersion + 1, 0x40);
    c.Set(reg::kBoardVersion + 2, 0x42);
    c.Set(reg::kBoardVersion + 3, 0x0F);
    c.Set(reg::kBoardVersion + 4, 0x00);
    c.Set(reg::kCameraPower, 0x05);
    c.Set(reg::kSyncPolarity, 0x00);
}

const RegisterDevice* I2cBus::Device(uint8_t slave) const {
    auto it = devices_.find(slave);
    return it == devices_.end() ? nullptr : it->second.get();
}

bool I2cBus::Write(uint8_t slave, uint32_t options, std::span<const uint8_t> bytes) {
    auto it = devices_.find(slave);
    // Noted before the lookup result is tested, so a refused write is logged too.
    Remember({slave, false, options, {bytes.begin(), bytes.end()}});
    if (it == devices_.end()) return false;
    it->second->Write(bytes);
    return true;
}

bool I2cBus::Read(uint8_t slave, uint32_t options, std::span<uint8_t> out) {
    auto it = devices_.find(slave);
    if (it == devices_.end()) {
        Remember({slave, true, options, {}});
        return false;
    }
    it->second->Read(out);
    // Must come after the read, as the entry copies the bytes that came back.
    Remember({slave, true, options, {out.begin(), out.end()}});
    return true;
}

void I2cBus::Remember(I2cTransaction t) {
    if (t.bytes.size() > 64) t.bytes.resize(64);  // the log is for inspection, keep it small
    log_.push_back(std::move(t));
    if (log_.size() > kLogLength) log_.pop_front();
}

}  // namespace zep3d::boardsim
