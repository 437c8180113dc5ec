// SPDX-License-Identifier: LGPL-2.1-or-later
// One simulated board as a usbdevfs device node: the ioctl handler that answers what libusb asks
// of the node (connection and capabilities, claims, URBs, port reset) from the board's driver
// exchanges, one session per open of the node.
#pragma once

#include <sys/ioctl.h>  // before the umockdev header, which uses the ioctl numbers
#include <umockdev.h>

#include <memory>
#include <mutex>
#include <vector>

#include "boardsim/device/board_device.h"

namespace zep3d::test::usbemu {

class UsbdevfsSession;

class UsbdevfsBoard : public std::enable_shared_from_this<UsbdevfsBoard> {
public:
    // The handler's signal closures keep the board alive for as long as umockdev may call them.
    static std::shared_ptr<UsbdevfsBoard> Create(boardsim::BoardDevice& board,
                                                 unsigned deviceNumber);
    ~UsbdevfsBoard();
    UsbdevfsBoard(const UsbdevfsBoard&) = delete;
    UsbdevfsBoard& operator=(const UsbdevfsBoard&) = delete;

    // The handler to attach to the board's device node (and to links to it).
    UMockdevIoctlBase* Handler() const { return handler_; }
    boardsim::BoardDevice& Board() const { return board_; }
    unsigned DeviceNumber() const { return deviceNumber_; }

    // Interface 0 is claimed by one open node at a time, as usbdevfs does.
    bool Claim(const UsbdevfsSession* session);
    void Release(const UsbdevfsSession* session);

    // Ends every session and waits for their URB threads; later opens of the node fail. Must
    // run before the board device goes away.
    void Shutdown();

private:
    UsbdevfsBoard(boardsim::BoardDevice& board, unsigned deviceNumber);
    static gboolean OnIoctl(UMockdevIoctlBase* base, UMockdevIoctlClient* client, gpointer self);
    static void OnConnectionChange(GObject* client, GParamSpec* spec, gpointer self);
    std::shared_ptr<UsbdevfsSession> Session(UMockdevIoctlClient* client);

    boardsim::BoardDevice& board_;
    const unsigned deviceNumber_;
    UMockdevIoctlBase* handler_;
    std::mutex mutex_;
    std::vector<std::pair<UMockdevIoctlClient*, std::shared_ptr<UsbdevfsSession>>> sessions_;
    std::vector<std::shared_ptr<UsbdevfsSession>> ended_;  // their threads joined at shutdown
    std::mutex claimMutex_;  // apart from mutex_: a session ending under mutex_ releases
    const UsbdevfsSession* claimant_ = nullptr;
    bool shutDown_ = false;
};

}  // namespace zep3d::test::usbemu
