// SPDX-License-Identifier: LGPL-2.1-or-later
// The device folder watch: a thread that looks at the folder's entries and lists the boards
// again when they change.
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <vector>

#include "client/device_classes.h"
#include "serve/server.h"
#include "wire/device_folder.h"

namespace zep3d::serve {
namespace {

using namespace std::chrono_literals;

// How often the device folder is looked at: a board plugged in is served well within 2 s.
constexpr auto kWatchInterval = 500ms;

// The entries of the device directory's class folders with their identities: it changes when a
// board comes, goes, or comes back as a new entry.
std::string FolderSignature() {
    const std::string directory = client::CurrentDeviceDirectory();
    if (directory.empty()) return {};
    std::string signature;
    for (const auto cls : {client::InterfaceClass::kPrimary, client::InterfaceClass::kSinglePair}) {
        const wire::ClassEntries entries =
            wire::ListClassEntries(directory + "/" + client::ClassIdentifier(cls));
        for (const std::string& path : entries.boards) {
            struct stat info {};
            if (stat(path.c_str(), &info) != 0) continue;
            signature += path + ':' + std::to_string(info.st_dev) + ':' +
                         std::to_string(info.st_ino) + ':' + std::to_string(info.st_ctime) + '\n';
        }
    }
    return signature;
}

}  // namespace

void Server::WatchLoop() {
    std::string last;
    bool pending = true;  // the first look compares with what Start mounted
    std::unique_lock lock(watchMutex_);
    while (!watchStop_) {
        watchWake_.wait_for(lock, kWatchInterval, [this] { return watchStop_; });
        if (watchStop_) break;
        lock.unlock();
        const std::string signature = FolderSignature();
        if (signature != last || pending) {
            std::vector<uint32_t> boards;
            // Fails while every library build drives a board: looked at again next time.
            pending = !ScanOnce(boards);
            if (!pending) {
                last = signature;
                struct Update {
                    Server* server;
                    std::vector<uint32_t> boards;
                };
                g_main_context_invoke_full(
                    context_, G_PRIORITY_DEFAULT,
                    [](gpointer data) -> gboolean {
                        auto* update = static_cast<Update*>(data);
                        update->server->UpdateMounts(update->boards, false);
                        return G_SOURCE_REMOVE;
                    },
                    new Update{this, std::move(boards)},
                    [](gpointer data) { delete static_cast<Update*>(data); });
            }
        }
        lock.lock();
    }
}

}  // namespace zep3d::serve
