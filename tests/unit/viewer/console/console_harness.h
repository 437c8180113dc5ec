// SPDX-License-Identifier: LGPL-2.1-or-later
// A console command's world for tests: a slot controller over the fake library, and message
// boxes and pauses written into the fake's call log, so one list shows the order of board
// calls, boxes and waits.
#pragma once

#include <array>
#include <chrono>
#include <deque>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/unit/viewer/channel/counting_sleeper.h"
#include "tests/unit/viewer/channel/fake_library.h"
#include "viewer/console/console_context.h"

namespace zep3d::viewer::test {

using Calls = std::vector<std::string>;

// What the fake library sees when a closed controller of slot 1 opens its board, and closes it.
inline const Calls kOpenCalls = {"EnumDevice(count,1)", "EnumDevice(list,1)",
                                 "DeviceSelect(00010000)", "Open(1)"};
inline const Calls kCloseCalls = {"Close(1)", "DeviceRelease"};

// Joins call lists: Seq({kOpenCalls, {"I2CWrite(...)"}, kCloseCalls}).
inline Calls Seq(std::initializer_list<Calls> lists) {
    Calls all;
    for (const Calls& list : lists) all.insert(all.end(), list.begin(), list.end());
    return all;
}

// A box as the call log shows it.
inline std::string Box(const std::string& text) { return "Box(" + text + ")"; }

class LoggedMessages final : public MessageService {
public:
    explicit LoggedMessages(test::FakeLibrary& fake) : fake_(fake) {}

protected:
    void Present(const std::string& text, std::stop_token) override { fake_.Record(Box(text)); }

private:
    test::FakeLibrary& fake_;
};

class LoggedSleeper final : public Sleeper {
public:
    explicit LoggedSleeper(test::FakeLibrary& fake) : fake_(fake) {}
    void Pause(std::chrono::milliseconds duration, std::stop_token) override {
        fake_.Record("Pause(" + std::to_string(duration.count()) + ")");
    }

private:
    test::FakeLibrary& fake_;
};

inline constexpr ui::StringEntry kConsoleStrings[] = {
    {105, "A ZEP device cannot be opened."},
    {106, "A ZEP device cannot be closed."},
    {109, "Information read open error."},
    {115, "CameraPowerOff"},
    {116, "CameraPowerOn"},
    {117, "The error occurred during reading processing of I2C."},
    {118, "The error occurred during writing processing of I2C."},
    {127, "Informatin read status error"},
};

std::uint32_t ScriptedI2CWrite(std::uint32_t slave, std::uint32_t length, std::uint32_t options,
                               const std::uint8_t* data);

// The fake's exports, with I2C writes going through ScriptedI2CWrite.
inline zep3d::client::Library ScriptedExports(const zep3d::client::Library& fake) {
    zep3d::client::Library exports = fake;
    exports.I2COneBlockWrite = ScriptedI2CWrite;
    return exports;
}

// One harness at a time; `controller` is the one of the slot it was made for.
struct ConsoleHarness {
    // The board of the slot is attached (board number = slot, position 0) and closed.
    explicit ConsoleHarness(int slot = 1) : slot(slot) {
        current = this;
        fake.boards = {static_cast<std::uint32_t>(slot) << 16};
        fake.ClearCalls();
    }
    ~ConsoleHarness() { current = nullptr; }
    ConsoleHarness(const ConsoleHarness&) = delete;
    ConsoleHarness& operator=(const ConsoleHarness&) = delete;

    // The controller of `slot` over the fake (made on first use, its Init not logged).
    ChannelController& ControllerOfSlot(int slot) {
        std::unique_ptr<ChannelController>& made = controllers.at(slot - 1);
        if (!made) {
            bindings.at(slot - 1).emplace(SlotBinding{exports, TextsOfSlot(slot)});
            made = std::make_unique<ChannelController>(*bindings.at(slot - 1), messages,
                                                       controllerSleeper);
            fake.ClearCalls();
        }
        return *made;
    }

    // Opens the board as monitoring would, and forgets the calls.
    void OpenBoard() {
        controller.SetBoardNo(static_cast<std::uint32_t>(slot));
        controller.Open();
        fake.ClearCalls();
    }
    // No board answers the open (and the controller shows nothing about it).
    void DetachBoard() { fake.boards.clear(); }

    static inline ConsoleHarness* current = nullptr;

    int slot;
    test::FakeLibrary fake;
    LoggedMessages messages{fake};
    LoggedSleeper sleeper{fake};
    test::CountingSleeper controllerSleeper;
    ui::StringTable strings{kConsoleStrings};
    ConsoleContext context{messages, strings, sleeper, {}};
    // The bytes of each I2C write as the bus sees them (also the address phase of a read).
    std::vector<std::vector<std::uint8_t>> written;
    // Results of the next I2C writes, in turn; once used up, the fake's i2cWriteResult.
    std::deque<std::uint32_t> writeResults;

    zep3d::client::Library exports = ScriptedExports(fake.Exports());
    std::array<std::optional<SlotBinding>, 4> bindings;
    std::array<std::unique_ptr<ChannelController>, 4> controllers;
    ChannelController& controller = ControllerOfSlot(slot);
};

inline std::uint32_t ScriptedI2CWrite(std::uint32_t slave, std::uint32_t length,
                                      std::uint32_t options, const std::uint8_t* data) {
    ConsoleHarness& h = *ConsoleHarness::current;
    std::uint32_t result = h.fake.Exports().I2COneBlockWrite(slave, length, options, data);
    h.written.emplace_back(data, data + length);
    if (!h.writeResults.empty()) {
        result = h.writeResults.front();
        h.writeResults.pop_front();
    }
    return result;
}

}  // namespace zep3d::viewer::test
