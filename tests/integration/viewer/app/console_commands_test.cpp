// SPDX-License-Identifier: LGPL-2.1-or-later
// The console commands of the main dialog over simulated boards: register read and write, the
// setting files and their dialog, the information panel, camera power and the display effects,
// driven through the dialog's controls and checked on the boards' registers.
#include <QAbstractButton>
#include <QFileDialog>
#include <QImage>
#include <fstream>

#include "settings/settings_keys.h"
#include "viewer/app/transfer_setting_dlg.h"
#include "viewer/res/resource_ids.h"
#include "viewer_harness.h"

namespace zep3d::viewer::test {
namespace {

using Texts = std::vector<std::string>;

constexpr uint8_t kSensor = 0x3C;

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary);
    file << bytes;
}

class ConsoleCommands : public ViewerHarness {
protected:
    void Type(int id, const std::string& text) { dialog_->SetDlgItemText(id, text); }

    // Types the three register boxes and presses `button`.
    void RegisterCommand(int button, const std::string& slave, const std::string& subAddress,
                         const std::string& value = "") {
        Type(res::kSlaveIdEdit, slave);
        Type(res::kSubAddressEdit, subAddress);
        Type(res::kValueEdit, value);
        ClickButton(button);
    }

    uint8_t ControllerRegister(unsigned position, uint8_t reg) {
        return simulator_->GetBoard(position).WithModel(
            [reg](sim::BoardModel& model) { return model.I2c().Controller().At(reg); });
    }
    void SetControllerRegister(unsigned position, uint8_t reg, uint8_t value) {
        simulator_->GetBoard(position).WithModel([reg, value](sim::BoardModel& model) {
            model.I2c().Controller().Set(reg, value);
            return 0;
        });
    }
    uint8_t SensorRegister(unsigned position, uint16_t reg) {
        return simulator_->GetBoard(position).WithModel(
            [reg](sim::BoardModel& model) { return model.I2c().Sensor().At(reg); });
    }
    std::deque<sim::I2cTransaction> BusLog(unsigned position) {
        return simulator_->GetBoard(position).WithModel(
            [](sim::BoardModel& model) { return model.I2c().Log(); });
    }

    // The texts of the information panel, in the order of its boxes on the dialog.
    Texts Panel(CZEPsamDlg& dialog) {
        Texts texts;
        for (int id : {res::kStatusBABox, res::kStatusOPBox, res::kHwVersionBox, res::kFwVersionBox,
                       res::kOrgSizeWBox, res::kOrgSizeHBox, res::kMonSizeWBox, res::kMonSizeHBox,
                       res::kCutXBox, res::kCutYBox, res::kCutSizeWBox, res::kCutSizeHBox,
                       res::kPllBox, res::kBoardVerBox}) {
            texts.push_back(dialog.GetDlgItemText(id));
        }
        return texts;
    }

    // Starts monitoring and waits until the preview of every slot of `boards` has drawn.
    void MonitorUntilDrawn(CZEPsamDlg& dialog, std::initializer_list<int> boards) {
        ClickButton(res::kMonitoringCheck);
        ASSERT_TRUE(dialog.IsMonitoringRunning());
        ASSERT_TRUE(PumpUntil([&] {
            for (int slot : boards) {
                if (IsPlain(ToImage(dialog.Preview(slot).Offscreen()))) return false;
            }
            return true;
        }));
    }

    // Forgets what preview `slot` shows and waits until the next frame is drawn into it.
    QImage NextPreviewPicture(CZEPsamDlg& dialog, int slot) {
        dialog.Preview(slot).Reset();
        EXPECT_TRUE(PumpUntil([&] { return !dialog.Preview(slot).Offscreen().IsNull(); }));
        return ToImage(dialog.Preview(slot).Offscreen());
    }
};

TEST_F(ConsoleCommands, EveryConsoleControlIsEnabledAndReserveOnlyShowsItsPress) {
    ServeAndProbe({Board(1, 64, 48)});
    CZEPsamDlg& dialog = OpenDialog();
    for (int id : {res::kReserveCheck, res::kBinariseCheck, res::kLevelCheck,
                   res::kCameraPowerButton, res::kTransferSetButton, res::kSendsButton,
                   res::kReadButton, res::kWriteButton, res::kRefreshButton}) {
        EXPECT_TRUE(dialog.IsDlgItemEnabled(id)) << id;
    }
    ClickButton(res::kReserveCheck);
    EXPECT_TRUE(dialog.IsDlgButtonChecked(res::kReserveCheck));
    ClickButton(res::kReserveCheck);
    EXPECT_FALSE(dialog.IsDlgButtonChecked(res::kReserveCheck));
    EXPECT_TRUE(BusLog(0).empty());
    EXPECT_EQ(sink_.Texts(), Texts{});
}

TEST_F(ConsoleCommands, WithNoBoardPresentTheBoardCommandsDoNothing) {
    ServeAndProbe({});
    CZEPsamDlg& dialog = OpenDialog();
    Type(res::kValueEdit, "12");
    for (int id : {res::kReadButton, res::kWriteButton, res::kRefreshButton,
                   res::kCameraPowerButton, res::kSendsButton}) {
        RegisterCommand(id, "8", "20", "12");
    }
    EXPECT_EQ(sink_.Texts(), Texts{});
    EXPECT_EQ(dialog.GetDlgItemText(res::kValueEdit), "12");
    EXPECT_EQ(dialog.GetDlgItemText(res::kStatusBABox), "");
    EXPECT_EQ(dialog.GetDlgItemText(res::kCameraPowerButton), "CameraPowerOff");
    EXPECT_FALSE(Controller(1).IsOpen());
}

TEST_F(ConsoleCommands, RegisterWriteAndReadReachTheSelectedBoardsControllerAndSensor) {
    ServeAndProbe({Board(1, 64, 48), Board(2, 64, 48)});
    CZEPsamDlg& dialog = OpenDialog();
    ClickButton(res::kBoardRadioFirst + 1);  // board 2

    // The board controller: a write read back through the Value box.
    RegisterCommand(res::kWriteButton, "8", "40", "a5");
    EXPECT_EQ(ControllerRegister(1, 0x40), 0xA5);
    EXPECT_EQ(ControllerRegister(0, 0x40), 0x00);
    RegisterCommand(res::kReadButton, "08", "40", "zz");  // Read never looks at Value
    EXPECT_EQ(dialog.GetDlgItemText(res::kValueEdit), "A5");
    EXPECT_EQ(dialog.SelectedBoard(), 1);

    // The sensor: one write of the register byte and the value; a read shows two digits.
    RegisterCommand(res::kWriteButton, "3c", "0A", "ff");
    const sim::I2cTransaction write = BusLog(1).back();
    EXPECT_EQ(write.slave, kSensor);
    EXPECT_FALSE(write.read);
    EXPECT_EQ(write.bytes, (std::vector<uint8_t>{0x0A, 0xFF}));
    simulator_->GetBoard(1).WithModel([](sim::BoardModel& model) {
        model.I2c().Sensor().Set(0x0A, 0x05);
        return 0;
    });
    RegisterCommand(res::kReadButton, "3C", "a");
    EXPECT_EQ(dialog.GetDlgItemText(res::kValueEdit), "05");
    EXPECT_EQ(sink_.Texts(), Texts{});
    EXPECT_FALSE(Controller(2).IsOpen());

    // While monitoring owns the boards the commands take their turn and leave them open.
    MonitorUntilDrawn(dialog, {1, 2});
    RegisterCommand(res::kWriteButton, "8", "41", "3C");
    RegisterCommand(res::kReadButton, "8", "41");
    EXPECT_EQ(dialog.GetDlgItemText(res::kValueEdit), "3C");
    EXPECT_TRUE(Controller(2).IsOpen());
    EXPECT_TRUE(dialog.IsMonitoringRunning());
    EXPECT_FALSE(NextPreviewPicture(dialog, 2).isNull());
    ClickButton(res::kMonitoringCheck);
    EXPECT_EQ(sink_.Texts(), Texts{});
}

TEST_F(ConsoleCommands, InvalidFieldShowsItsMessageWithoutTouchingTheBus) {
    ServeAndProbe({Board(1, 64, 48)});
    CZEPsamDlg& dialog = OpenDialog();
    const std::string longField(300, 'a');
    struct Case {
        int button;
        const char* slave;
        const char* subAddress;
        std::string value;
        const char* message;
    };
    const Case cases[] = {
        {res::kWriteButton, "", "", "", "Do not get slave address."},
        {res::kReadButton, "0x3c", "0A", "", "Do not get slave address."},
        {res::kWriteButton, "3c ", "0A", "ff", "Do not get slave address."},
        {res::kReadButton, "3c", "-1", "", "Do not get sub address."},
        {res::kWriteButton, "3c", "ä", "ff", "Do not get sub address."},
        {res::kWriteButton, "3c", "0A", "", "Do not get write value."},
        {res::kWriteButton, "3c", "0A", "+1", "Do not get write value."},
        {res::kWriteButton, "3c", "0A", longField, "Do not get write value."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.slave) + "|" + c.subAddress + "|" + c.value.substr(0, 8));
        sink_.Clear();
        RegisterCommand(c.button, c.slave, c.subAddress, c.value);
        EXPECT_EQ(sink_.Texts(), Texts{c.message});
        EXPECT_EQ(dialog.GetDlgItemText(res::kValueEdit), c.value);  // a read shows nothing
        EXPECT_FALSE(Controller(1).IsOpen());
    }
    EXPECT_TRUE(BusLog(0).empty());
}

TEST_F(ConsoleCommands, RefusedSlaveAddressIsAnI2CFailureAndTheNextCommandWorks) {
    ServeAndProbe({Board(1, 64, 48)});
    CZEPsamDlg& dialog = OpenDialog();
    RegisterCommand(res::kWriteButton, "80", "00", "01");
    RegisterCommand(res::kReadButton, "80", "00", "77");
    EXPECT_EQ(sink_.Texts(), (Texts{"Do not write I2C.", "Do not read I2C."}));
    EXPECT_EQ(dialog.GetDlgItemText(res::kValueEdit), "77");
    EXPECT_TRUE(BusLog(0).empty());  // the library refuses the address before the board
    EXPECT_FALSE(Controller(1).IsOpen());

    sink_.Clear();
    RegisterCommand(res::kReadButton, "8", "20");
    EXPECT_EQ(dialog.GetDlgItemText(res::kValueEdit), "05");
    EXPECT_EQ(sink_.Texts(), Texts{});
}

// Files written on Windows: a byte-order mark, CRLF line ends, upper-case keywords and digits,
// tabs and trailing blanks, comments and empty lines.
TEST_F(ConsoleCommands, SendsGivesEachPresentBoardItsFileAndStopsAFileAtAFailingLine) {
    const std::filesystem::path first = scratch_ / "first.dat";
    const std::filesystem::path second = scratch_ / "second.dat";
    WriteFile(first,
              "\xEF\xBB\xBF# sensor init\r\n"
              "\r\n"
              "3C,30,08,82\r\n"
              "WAIT,10\r\n"
              "08,\t40,\tA1  \r\n"
              "; 08,41,ff\r\n"
              "3c,3009,7f\r\n");
    WriteFile(second,
              "08,40,b2\r\n"
              "50,01\r\n"
              "08,41,c3\r\n");
    {
        std::ofstream ini(env_.settingsPath.file, std::ios::binary);
        ini << "[INI_SDK]\r\nMULTITRANS_FILEPATH1=" << first.string()
            << "\r\nMULTITRANS_FILEPATH2=" << second.string()
            << "\r\nMULTITRANS_FILEPATH3=" << first.string() << "\r\n";
    }
    ServeAndProbe({Board(1, 64, 48), Board(2, 64, 48)});  // slot 3 has no board
    CZEPsamDlg& dialog = OpenDialog();
    ClickButton(res::kSendsButton);

    EXPECT_EQ(sink_.Texts(), Texts{"No.2 I2C Write Wrror ret=e0000011(50,01\n)"});
    EXPECT_EQ(SensorRegister(0, 0x3008), 0x82);
    EXPECT_EQ(SensorRegister(0, 0x3009), 0x7F);
    EXPECT_EQ(ControllerRegister(0, 0x40), 0xA1);
    EXPECT_EQ(ControllerRegister(0, 0x41), 0x00);
    EXPECT_EQ(ControllerRegister(1, 0x40), 0xB2);  // before the failing line
    EXPECT_EQ(ControllerRegister(1, 0x41), 0x00);  // after it
    EXPECT_FALSE(Controller(1).IsOpen());
    EXPECT_FALSE(Controller(2).IsOpen());
    // The board last sent to becomes the selected one.
    EXPECT_EQ(dialog.SelectedBoard(), 1);
    EXPECT_EQ(dialog.GetCheckedRadioButton(res::kBoardRadioFirst, res::kBoardRadioLast),
              res::kBoardRadioFirst + 1);
}

TEST_F(ConsoleCommands, TransferDialogOkTakesTheFourTextsAndCancelKeepsThePaths) {
    const std::filesystem::path chosen = scratch_ / "camera.dat";
    WriteFile(chosen, "08,40,01\r\n");
    ServeAndProbe({Board(1, 64, 48)});
    CZEPsamDlg& dialog = OpenDialog();
    const std::filesystem::path folder = std::filesystem::current_path();

    auto edit = OnNextModal<ZEPtrnsfersetDlg>([&](ZEPtrnsfersetDlg& transfer) {
        EXPECT_EQ(transfer.GetWindowText(), "Transfer Files Setting Dialog");
        {
            auto pick = OnNextModal<QFileDialog>([&](QFileDialog& files) {
                EXPECT_EQ(files.fileMode(), QFileDialog::ExistingFile);
                EXPECT_EQ(files.nameFilters(),
                          (QStringList{"DATファイル (*.dat)", "全てのファイル (*)"}));
                files.selectFile(QString::fromStdString(chosen.string()));
                static_cast<QDialog&>(files).accept();
            });
            Item<QAbstractButton>(transfer, res::kTransferBrowseButton[0])->click();
        }
        transfer.SetDlgItemText(res::kTransferPathEdit[1], "kept.dat");
        {
            auto cancel = OnNextModal<QFileDialog>([](QFileDialog& files) { files.reject(); });
            Item<QAbstractButton>(transfer, res::kTransferBrowseButton[1])->click();
        }
        EXPECT_EQ(transfer.GetDlgItemText(res::kTransferPathEdit[1]), "kept.dat");
        transfer.SetDlgItemText(res::kTransferPathEdit[3], "typed by hand.dat");
        Item<QAbstractButton>(transfer, res::kIdOk)->click();
    });
    ClickButton(res::kTransferSetButton);
    const std::array<std::string, 4> taken{chosen.string(), "kept.dat", "", "typed by hand.dat"};
    EXPECT_EQ(dialog.Settings().transferPaths, taken);
    EXPECT_EQ(std::filesystem::current_path(), folder);

    // The boxes show the paths again; Cancel and Esc leave them as they were.
    for (const bool escape : {false, true}) {
        auto leave = OnNextModal<ZEPtrnsfersetDlg>([&](ZEPtrnsfersetDlg& transfer) {
            for (int slot = 1; slot <= 4; ++slot) {
                EXPECT_EQ(transfer.GetDlgItemText(res::kTransferPathEdit[slot - 1]),
                          taken[slot - 1]);
            }
            transfer.SetDlgItemText(res::kTransferPathEdit[0], "");
            escape ? Frame(transfer)->reject()
                   : Item<QAbstractButton>(transfer, res::kIdCancel)->click();
        });
        ClickButton(res::kTransferSetButton);
        EXPECT_EQ(dialog.Settings().transferPaths, taken);
    }

    // The new paths count at once and reach the settings file when the dialog closes.
    ClickButton(res::kSendsButton);
    EXPECT_EQ(ControllerRegister(0, 0x40), 0x01);
    CloseDialog();
    EXPECT_EQ(settings::ReadViewerSettings(env_.settingsPath).transferPaths, taken);
    EXPECT_EQ(sink_.Texts(), Texts{});
}

TEST_F(ConsoleCommands, RefleshFillsThePanelFromTheBoardAndTheMonitoredPicture) {
    ServeAndProbe({Board(1, 64, 48)});
    // Board version 7 and the PLL value 100, shown zero-filled.
    for (const auto& [reg, value] : {std::pair{0x09, 7}, {0x0A, 100}, {0x0B, 0}, {0x0C, 0}}) {
        SetControllerRegister(0, uint8_t(reg), uint8_t(value));
    }
    CZEPsamDlg& dialog = OpenDialog();
    // StatusBA, StatusOP (camera powered), H/W and F/W versions, OrgSizeW and H, MonSizeW and
    // H, the cut window, PLL, BoardVer.
    const Texts stopped{"0", "4", "1.02", "3.10", "64", "48",     "",
                        "",  "0", "0",    "64",   "48", "000100", "07"};
    ClickButton(res::kRefreshButton);
    EXPECT_EQ(Panel(dialog), stopped);
    EXPECT_FALSE(Controller(1).IsOpen());

    // While monitoring: the picture's size, and the stream running in StatusOP.
    MonitorUntilDrawn(dialog, {1});
    ClickButton(res::kRefreshButton);
    const Texts monitoring = Panel(dialog);
    EXPECT_EQ(monitoring[1], "5");
    EXPECT_EQ(monitoring[6], "64");
    EXPECT_EQ(monitoring[7], "48");
    EXPECT_TRUE(Controller(1).IsOpen());
    ClickButton(res::kMonitoringCheck);

    // Monitoring off again: the monitored size is emptied.
    ClickButton(res::kRefreshButton);
    EXPECT_EQ(Panel(dialog), stopped);
    EXPECT_EQ(sink_.Texts(), Texts{});

    // A board that cannot be opened: two messages, the panel keeps its texts.
    simulator_->Unplug(0);
    ClickButton(res::kRefreshButton);
    const Texts texts = sink_.Texts();
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[texts.size() - 2].rfind("Informatin read oprn error ", 0), 0u);
    EXPECT_EQ(texts.back(), "Information read open error.");
    EXPECT_EQ(Panel(dialog), stopped);
}

TEST_F(ConsoleCommands, CameraPowerTogglesBitTwoOfTheSelectedBoardAndTheCaption) {
    ServeAndProbe({Board(1, 64, 48), Board(2, 64, 48)});
    CZEPsamDlg& dialog = OpenDialog();
    ClickButton(res::kCameraPowerButton);
    EXPECT_EQ(ControllerRegister(0, 0x20), 0x01);
    EXPECT_EQ(dialog.GetDlgItemText(res::kCameraPowerButton), "CameraPowerOn");
    ClickButton(res::kCameraPowerButton);
    EXPECT_EQ(ControllerRegister(0, 0x20), 0x05);
    EXPECT_EQ(dialog.GetDlgItemText(res::kCameraPowerButton), "CameraPowerOff");
    EXPECT_FALSE(Controller(1).IsOpen());

    // Board 2 is switched by its own bit; board 1 stays as it is.
    ClickButton(res::kBoardRadioFirst + 1);
    ClickButton(res::kCameraPowerButton);
    EXPECT_EQ(ControllerRegister(1, 0x20), 0x01);
    EXPECT_EQ(ControllerRegister(0, 0x20), 0x05);
    EXPECT_EQ(sink_.Texts(), Texts{});

    // Monitoring disables the button; a press that comes all the same stops monitoring first.
    MonitorUntilDrawn(dialog, {1});
    EXPECT_FALSE(dialog.IsDlgItemEnabled(res::kCameraPowerButton));
    dialog.OnCameraPower();
    EXPECT_FALSE(dialog.IsMonitoringRunning());
    EXPECT_FALSE(dialog.IsDlgButtonChecked(res::kMonitoringCheck));
    EXPECT_TRUE(dialog.IsDlgItemEnabled(res::kCameraPowerButton));
    EXPECT_EQ(ControllerRegister(1, 0x20), 0x05);
    EXPECT_EQ(dialog.GetDlgItemText(res::kCameraPowerButton), "CameraPowerOff");
    EXPECT_FALSE(Controller(1).IsOpen());
    EXPECT_FALSE(Controller(2).IsOpen());
}

TEST_F(ConsoleCommands, DisplayEffectsChangeEveryBoardsNextPicture) {
    ServeAndProbe({Board(1, 64, 48), Board(2, 64, 48)});
    CZEPsamDlg& dialog = OpenDialog();
    MonitorUntilDrawn(dialog, {1, 2});
    const auto isBlackOrWhite = [](QRgb p) {
        return p == qRgb(0, 0, 0) || p == qRgb(255, 255, 255);
    };
    const auto isGrey = [](QRgb p) { return qRed(p) == qGreen(p) && qGreen(p) == qBlue(p); };
    // Levels above the threshold are drawn in the marker colour, red; a pair's chroma follows
    // its right sample, so a left sample below the threshold is tinted red.
    const auto isMarker = [](QRgb p) { return qRed(p) > 200 && qGreen(p) == 0 && qBlue(p) == 0; };
    const auto isReddish = [](QRgb p) { return qRed(p) > qGreen(p) && qRed(p) > qBlue(p); };
    const auto count = [](const QImage& image, const auto& test) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                n += test(image.pixel(x, y)) ? 1 : 0;
            }
        }
        return n;
    };
    const QImage normal = NextPreviewPicture(dialog, 1);
    const int pixels = normal.width() * normal.height();
    ASSERT_GT(pixels, 0);
    ASSERT_LT(count(normal, isGrey), pixels);  // colour bars

    ClickButton(res::kBinariseCheck);
    EXPECT_TRUE(dialog.IsDlgButtonChecked(res::kBinariseCheck));
    for (int slot : {1, 2}) {
        SCOPED_TRACE(slot);
        const QImage binarised = NextPreviewPicture(dialog, slot);
        EXPECT_EQ(count(binarised, isBlackOrWhite), pixels);
        EXPECT_GT(count(binarised, [](QRgb p) { return p == qRgb(0, 0, 0); }), 0);
        EXPECT_GT(count(binarised, [](QRgb p) { return p == qRgb(255, 255, 255); }), 0);
    }
    ClickButton(res::kBinariseCheck);
    EXPECT_FALSE(dialog.IsDlgButtonChecked(res::kBinariseCheck));
    EXPECT_LT(count(NextPreviewPicture(dialog, 1), isGrey), pixels);

    // Levels: grey steps, and the white bar above the threshold marked.
    ClickButton(res::kLevelCheck);
    EXPECT_TRUE(dialog.IsDlgButtonChecked(res::kLevelCheck));
    const QImage levels = NextPreviewPicture(dialog, 1);
    EXPECT_GT(count(levels, isMarker), 0);
    EXPECT_EQ(count(levels, [&](QRgb p) { return isGrey(p) || isReddish(p); }), pixels);
    ClickButton(res::kLevelCheck);
    EXPECT_FALSE(dialog.IsDlgButtonChecked(res::kLevelCheck));
    ClickButton(res::kMonitoringCheck);
    EXPECT_EQ(sink_.Texts(), Texts{});
}

}  // namespace
}  // namespace zep3d::viewer::test
