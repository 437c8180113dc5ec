// SPDX-License-Identifier: LGPL-2.1-or-later
// Message boxes: a worker's box is shown by the user-interface thread; a dismissal frees it.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <future>

#include "viewer/platform/qt/qt_message_service.h"
#include "viewer_harness.h"

namespace zep3d::viewer::test {
namespace {

struct SeenBox {
    std::string title;
    std::string text;
    int buttons = 0;
};

class MessageBoxes : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureApplication(); }
    ui::QtMessageService service_;
};

TEST_F(MessageBoxes, AWorkersBoxIsShownByTheUiThreadAndTheWorkerWaitsForOk) {
    SeenBox seen;
    const auto watch = OnNextModal<QMessageBox>([&](QMessageBox& box) {
        seen = {box.windowTitle().toStdString(), box.text().toStdString(),
                static_cast<int>(box.buttons().size())};
        box.button(QMessageBox::Ok)->click();
    });
    auto worker = std::async(std::launch::async, [&] { service_.Show("CH.3 <b>Error</b>"); });
    EXPECT_TRUE(PumpUntil([&] { return worker.wait_for(0s) == std::future_status::ready; }));
    EXPECT_EQ(seen.title, ui::QtMessageService::Title().toStdString());
    EXPECT_EQ(seen.text, "CH.3 <b>Error</b>");
    EXPECT_EQ(seen.buttons, 1);
}

TEST_F(MessageBoxes, ADismissedBoxClosesAndItsWorkerGoesOn) {
    std::stop_source dismiss;
    bool closed = false;
    const auto watch = OnNextModal<QMessageBox>([&](QMessageBox& box) {
        // Any thread may dismiss: here one that is neither the worker nor the UI thread.
        std::thread([&] { dismiss.request_stop(); }).join();
        EXPECT_TRUE(PumpUntil([&] { return !box.isVisible(); }, 2s));
        closed = true;
    });
    auto worker =
        std::async(std::launch::async, [&] { service_.Show("held", dismiss.get_token()); });
    EXPECT_TRUE(PumpUntil([&] { return worker.wait_for(0s) == std::future_status::ready; }));
    EXPECT_TRUE(PumpUntil([&] { return closed; }));

    // A box dismissed before the UI thread reaches it never opens.
    bool opened = false;
    const auto lateWatch = OnNextModal<QMessageBox>([&](QMessageBox& box) {
        opened = true;
        box.button(QMessageBox::Ok)->click();
    });
    std::stop_source early;
    auto late = std::async(std::launch::async, [&] { service_.Show("late", early.get_token()); });
    std::this_thread::sleep_for(20ms);  // the request is queued (or not yet made): both count
    early.request_stop();
    EXPECT_EQ(late.wait_for(2s), std::future_status::ready);
    (void)PumpUntil([] { return false; }, 100ms);
    EXPECT_FALSE(opened);
}

}  // namespace
}  // namespace zep3d::viewer::test
