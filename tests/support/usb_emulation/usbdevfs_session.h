// SPDX-License-Identifier: LGPL-2.1-or-later
// One open file description of an emulated board's usbdevfs node: its URBs, which a thread of
// its own runs against the board in the order they were submitted (a stalled board holds that
// thread, never umockdev's), and the URBs waiting to be reaped.
#pragma once

#include <sys/ioctl.h>  // before the umockdev header, which uses the ioctl numbers
#include <umockdev.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace zep3d::test::usbemu {

class UsbdevfsBoard;

class UsbdevfsSession {
public:
    UsbdevfsSession(UsbdevfsBoard& owner, uint64_t token);
    ~UsbdevfsSession();  // joins the URB thread; End() must have been called
    UsbdevfsSession(const UsbdevfsSession&) = delete;
    UsbdevfsSession& operator=(const UsbdevfsSession&) = delete;

    // Answers one ioctl of the client (now or, for a blocking reap, later).
    void Handle(UMockdevIoctlClient* client);
    // The node was closed: queued URBs are dropped, the claim is given back.
    void End();
    void Join();
    // Whether the board this node was opened on is still there (not unplugged since).
    bool Present() const;

private:
    struct Urb;
    struct PendingClaim;

    void Claim(UMockdevIoctlClient* client);
    static gboolean RetryClaim(gpointer pending);
    void Submit(UMockdevIoctlClient* client);
    void Reap(UMockdevIoctlClient* client, bool wait);
    void Discard(UMockdevIoctlClient* client);
    void Control(UMockdevIoctlClient* client);
    void ResetPort(UMockdevIoctlClient* client);
    void Run();
    void Process(Urb& urb);
    void RunControl(Urb& urb);
    void RunBulk(Urb& urb);
    // Called with the lock held: hands `urb` to the reaper, or to a reap that waits for one.
    void Finish(std::shared_ptr<Urb> urb);
    // Ends the URBs queued behind a short or failed one of the same transfer.
    void CancelContinuations(uint8_t endpoint);

    UsbdevfsBoard& owner_;
    const uint64_t token_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::shared_ptr<Urb>> queued_;
    std::shared_ptr<Urb> running_;
    std::deque<std::shared_ptr<Urb>> reapable_;
    std::set<uint8_t> disabledEndpoints_;  // after a short read: continuations refused
    UMockdevIoctlClient* waitingReap_ = nullptr;
    UMockdevIoctlData* waitingReapArg_ = nullptr;
    bool ended_ = false;
    std::thread worker_;
};

}  // namespace zep3d::test::usbemu
