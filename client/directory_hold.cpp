// SPDX-License-Identifier: LGPL-2.1-or-later
// The device directory of a process's open boards.
#include "client/directory_hold.h"

#include <cstring>
#include <mutex>

#include "client/board.h"

namespace zep3d::client {
namespace {

// Keeps one device directory and class in force for the whole process, in a single shared record
// behind a mutex. HoldDirectory resolves and checks a request, then compares it with the setting
// in use or, when no hold exists, points the library at a new one. Each hold it returns adds one
// to the count, which the hold's destructor takes back. At zero the record and its view stay until
// a later request replaces them or the process ends.
struct ProcessDirectory {
    std::mutex mutex;
    int holds = 0;
    std::string directory;  // as requested; meaningful while holds > 0
    std::string inUse;      // the directory, and "#class" for a class view
    std::optional<ClassView> view;
};

ProcessDirectory& Shared() {
    static ProcessDirectory shared;
    return shared;
}

}  // namespace

// Takes the shared mutex, so a hold must not be destroyed by code that already has it locked.
DirectoryHold::~DirectoryHold() {
    ProcessDirectory& shared = Shared();
    std::lock_guard lock(shared.mutex);
    --shared.holds;
}

std::unique_ptr<DirectoryHold> HoldDirectory(const DirectoryRequest& request,
                                             DirectoryRefusal& refusal, std::string& message) {
    ProcessDirectory& shared = Shared();
    std::lock_guard lock(shared.mutex);
    // Cleared first, so a refusal left in the caller's variable can't outlive a success; message
    // is written only on a refusal.
    refusal = DirectoryRefusal::kNone;
    // While boards are open the library's variable may name a class view: the held directory is
    // what a request without one means.
    const std::string directory = request.deviceDir.value_or(
        shared.holds > 0 ? shared.directory : CurrentDeviceDirectory());
    if (directory.empty()) {
        refusal = DirectoryRefusal::kNoDirectory;
        message = "no device directory: " + UntrustedDeviceFolder();
        return nullptr;
    }
    const bool primary = ClassPresent(directory, InterfaceClass::kPrimary);
    const bool singlePair = ClassPresent(directory, InterfaceClass::kSinglePair);
    if (primary && singlePair && !request.interfaceClass) {
        refusal = DirectoryRefusal::kBothClasses;
        message = directory + " holds boards of both interface classes";
        return nullptr;
    }
    // With neither class present and none requested this gives the primary class, and the hold is
    // still granted.
    InterfaceClass cls =
        singlePair && !primary ? InterfaceClass::kSinglePair : InterfaceClass::kPrimary;
    if (request.interfaceClass) cls = *request.interfaceClass;
    if (request.interfaceClass && !ClassPresent(directory, cls)) {
        refusal = DirectoryRefusal::kClassMissing;
        message = std::string("no board of class ") + ClassName(cls) + " in " + directory;
        return nullptr;
    }
    const bool needsView = primary && singlePair;
    // With both classes in /dev/zep3d, a request for single-pair gives "/dev/zep3d#single-pair";
    // with one class it is the plain directory.
    const std::string wanted = directory + (needsView ? std::string("#") + ClassName(cls) : "");
    if (shared.holds > 0) {
        // Compares text, so /dev/zep3d and /dev/zep3d/ count as different directories.
        if (wanted != shared.inUse) {
            refusal = DirectoryRefusal::kOtherDirectory;
            message = "this process drives boards of " + shared.inUse +
                      " already; every board of a process comes from one device directory and "
                      "class, not also " + wanted;
            return nullptr;
        }
    } else {
        shared.view.reset();
        std::string target = directory;
        if (needsView) {
            int error = 0;
            auto made = ClassView::Create(directory, cls, error);
            if (!made) {
                refusal = DirectoryRefusal::kViewFailed;
                message = "cannot make a class view of " + directory + ": " + std::strerror(error);
                return nullptr;
            }
            // The move empties the path in made, so its destructor leaves the folder to
            // shared.view.
            shared.view.emplace(std::move(*made));
            target = shared.view->Path();
        }
        // No board is open: no library call reads the variable now.
        if (request.deviceDir || needsView || CurrentDeviceDirectory() != target)
            SetDeviceDirectory(target);
        shared.directory = directory;
        shared.inUse = wanted;
    }
    // Counted after the last refusal, so a refused request leaves the count as it was.
    ++shared.holds;
    // The constructor is private and open to this function as a friend, which std::make_unique is
    // not.
    return std::unique_ptr<DirectoryHold>(new DirectoryHold(directory, cls));
}

}  // namespace zep3d::client
