// SPDX-License-Identifier: LGPL-2.1-or-later
// The ioctl handler of an emulated board's node and the sessions of its opens.
#include "usbdevfs_board.h"

#include <algorithm>

#include "usbdevfs_session.h"

namespace zep3d::test::usbemu {

namespace {

// Keeps the board alive for as long as the handler object may emit signals to it.
void ReleaseBoard(gpointer data, GClosure*) {
    delete static_cast<std::shared_ptr<UsbdevfsBoard>*>(data);
}

}  // namespace

std::shared_ptr<UsbdevfsBoard> UsbdevfsBoard::Create(boardsim::BoardDevice& board,
                                                     unsigned deviceNumber) {
    std::shared_ptr<UsbdevfsBoard> b(new UsbdevfsBoard(board, deviceNumber));
    g_signal_connect_data(b->handler_, "handle-ioctl", G_CALLBACK(&UsbdevfsBoard::OnIoctl),
                          new std::shared_ptr<UsbdevfsBoard>(b), ReleaseBoard, GConnectFlags(0));
    return b;
}

UsbdevfsBoard::UsbdevfsBoard(boardsim::BoardDevice& board, unsigned deviceNumber)
    : board_(board), deviceNumber_(deviceNumber), handler_(umockdev_ioctl_base_new()) {}

UsbdevfsBoard::~UsbdevfsBoard() { Shutdown(); }

void UsbdevfsBoard::Shutdown() {
    std::vector<std::shared_ptr<UsbdevfsSession>> sessions;
    {
        std::lock_guard lock(mutex_);
        shutDown_ = true;
        for (auto& [client, session] : sessions_) {
            g_signal_handlers_disconnect_by_data(client, this);
            g_object_unref(client);
            sessions.push_back(std::move(session));
        }
        sessions_.clear();
        for (auto& session : ended_) sessions.push_back(std::move(session));
        ended_.clear();
    }
    for (auto& session : sessions) {
        session->End();
        session->Join();
    }
}

gboolean UsbdevfsBoard::OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer data) {
    auto& self = **static_cast<std::shared_ptr<UsbdevfsBoard>*>(data);
    std::shared_ptr<UsbdevfsSession> session = self.Session(client);
    if (!session) {
        umockdev_ioctl_client_complete(client, -1, ENODEV);  // the emulation has ended
        return TRUE;
    }
    session->Handle(client);
    return TRUE;
}

std::shared_ptr<UsbdevfsSession> UsbdevfsBoard::Session(UMockdevIoctlClient* client) {
    std::lock_guard lock(mutex_);
    if (shutDown_) return nullptr;
    for (auto& [c, s] : sessions_)
        if (c == client) return s;
    // A node opened while the board is unplugged stays dead, as a stale node does.
    auto s = std::make_shared<UsbdevfsSession>(*this, board_.OpenToken());
    g_object_ref(client);
    g_signal_connect(client, "notify::connected", G_CALLBACK(&UsbdevfsBoard::OnConnectionChange),
                     this);
    sessions_.emplace_back(client, s);
    return s;
}

// The client closed the node: its session ends, as closing a usbdevfs node frees its claims.
void UsbdevfsBoard::OnConnectionChange(GObject* object, GParamSpec*, gpointer data) {
    auto* self = static_cast<UsbdevfsBoard*>(data);
    auto* client = reinterpret_cast<UMockdevIoctlClient*>(object);
    if (umockdev_ioctl_client_get_connected(client)) return;
    std::shared_ptr<UsbdevfsSession> ended;
    {
        std::lock_guard lock(self->mutex_);
        auto it = std::find_if(self->sessions_.begin(), self->sessions_.end(),
                               [&](const auto& entry) { return entry.first == client; });
        if (it == self->sessions_.end()) return;
        ended = std::move(it->second);
        self->sessions_.erase(it);
        self->ended_.push_back(ended);
    }
    g_signal_handlers_disconnect_by_data(client, self);
    ended->End();
    g_object_unref(client);
}

bool UsbdevfsBoard::Claim(const UsbdevfsSession* session) {
    std::lock_guard lock(claimMutex_);
    // A claim made before an unplug belongs to the device that left, not to the one plugged in.
    if (claimant_ && claimant_ != session && claimant_->Present()) return false;
    claimant_ = session;
    return true;
}

void UsbdevfsBoard::Release(const UsbdevfsSession* session) {
    std::lock_guard lock(claimMutex_);
    if (claimant_ == session) claimant_ = nullptr;
}

}  // namespace zep3d::test::usbemu
