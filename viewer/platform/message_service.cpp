// SPDX-License-Identifier: LGPL-2.1-or-later
// The process-wide message service: a forwarder to the installed implementation.
#include "viewer/platform/message_service.h"

#include <atomic>

namespace zep3d::viewer {
namespace {

std::atomic<MessageService*> installedService{nullptr};

class ForwardingMessageService final : public MessageService {
protected:
    void Present(const std::string& text, std::stop_token dismiss) override {
        // Acquire pairs with the release in InstallMessageService: the service is fully built.
        MessageService* target = installedService.load(std::memory_order_acquire);
        if (target != nullptr) {
            target->Show(text, dismiss);
        }
    }
};

}  // namespace

MessageService& ProcessMessageService() {
    static ForwardingMessageService forwarder;
    return forwarder;
}

void InstallMessageService(MessageService* service) {
    installedService.store(service, std::memory_order_release);
}

}  // namespace zep3d::viewer
