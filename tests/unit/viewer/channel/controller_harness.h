// SPDX-License-Identifier: LGPL-2.1-or-later
// A channel controller over the fake library, a recording message sink and a sleeper that
// counts pauses instead of sleeping.
#pragma once

#include <atomic>
#include <functional>

#include "counting_sleeper.h"
#include "fake_library.h"
#include "tests/support/message_sink/recording_message_sink.h"
#include "viewer/channel/channel_controller.h"

namespace zep3d::viewer::test {

struct ControllerHarness {
    explicit ControllerHarness(int slot = 1)
        : binding{fake.Exports(), TextsOfSlot(slot)}, controller(binding, sink, sleeper) {
        controller.SetBoardNo(static_cast<uint32_t>(slot));
    }

    // Opens the board of the slot (board number = slot, position 0) and forgets the calls.
    void OpenBoard() {
        fake.boards = {controller.BoardNo() << 16};
        controller.Open();
        fake.ClearCalls();
    }

    FakeLibrary fake;
    RecordingMessageSink sink;
    CountingSleeper sleeper;
    SlotBinding binding;
    ChannelController controller;
};

}  // namespace zep3d::viewer::test
