// SPDX-License-Identifier: LGPL-2.1-or-later
// The device folder watch.
#include "serve/folder_watch.h"

#include <sys/stat.h>

#include <chrono>
#include <string>

#include "client/device_classes.h"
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

FolderWatch::FolderWatch(GMainContext* context, BoardsHere boardsHere)
    : context_(context), boardsHere_(std::move(boardsHere)), thread_([this] { Loop(); }) {}

FolderWatch::~FolderWatch() { Stop(); }

void FolderWatch::Stop() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void FolderWatch::Loop() {
    std::string seen;
    bool listAnyway = true;  // the first look lists them, to compare with what Start mounted
    while (WaitForNextLook()) {
        const std::string signature = FolderSignature();
        if (signature == seen && !listAnyway) continue;
        std::vector<uint32_t> boards;
        // Fails while every library build drives a board: looked at again next time.
        listAnyway = !ListBoardsHere(boards);
        if (listAnyway) continue;
        seen = signature;
        Tell(std::move(boards));
    }
}

bool FolderWatch::WaitForNextLook() {
    std::unique_lock lock(mutex_);
    return !wake_.wait_for(lock, kWatchInterval, [this] { return stop_; });
}

void FolderWatch::Tell(std::vector<uint32_t> boards) {
    // The update carries its own copy of the BoardsHere: it may run after the watch is gone.
    struct Update {
        BoardsHere boardsHere;
        std::vector<uint32_t> boards;
    };
    g_main_context_invoke_full(
        context_, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            auto* update = static_cast<Update*>(data);
            update->boardsHere(update->boards);
            return G_SOURCE_REMOVE;
        },
        new Update{boardsHere_, std::move(boards)},
        [](gpointer data) { delete static_cast<Update*>(data); });
}

}  // namespace zep3d::serve
