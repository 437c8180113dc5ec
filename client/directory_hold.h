// SPDX-License-Identifier: LGPL-2.1-or-later
// The one device directory of a process's open boards. The library reads its directory from the
// environment when a build starts, and each build keys its board table by the directory it saw
// first: so while any board of the process is open (or a listing runs), every other request must
// name the same directory and class. Thread-safe: opens from several threads are serialised.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "client/device_classes.h"

namespace zep3d::client {

struct DirectoryRequest {
    std::optional<std::string> deviceDir;               // none: the library's own choice
    std::optional<InterfaceClass> interfaceClass;       // none: the class the directory holds
};

enum class DirectoryRefusal {
    kNone,
    kNoDirectory,     // no device directory is usable
    kBothClasses,     // the directory holds both classes and the request names none
    kClassMissing,    // no board of the requested class
    kOtherDirectory,  // boards of another directory or class are open in this process
    kViewFailed,      // the class view could not be made
};

// Holds the process's device directory while it lives.
class DirectoryHold {
public:
    ~DirectoryHold();
    DirectoryHold(const DirectoryHold&) = delete;
    DirectoryHold& operator=(const DirectoryHold&) = delete;

    // The directory the request named (or the library's), as users know it.
    const std::string& Directory() const { return directory_; }
    // The class its boards have.
    InterfaceClass Class() const { return class_; }

private:
    friend std::unique_ptr<DirectoryHold> HoldDirectory(const DirectoryRequest&,
                                                        DirectoryRefusal&, std::string&);
    DirectoryHold(std::string directory, InterfaceClass cls)
        : directory_(std::move(directory)), class_(cls) {}
    std::string directory_;
    InterfaceClass class_;
};

// Points the library at the requested directory (through a class view when it holds both
// classes) unless a hold exists already, in which case the request must match it. Null, with
// the refusal and a sentence saying why, when it cannot.
std::unique_ptr<DirectoryHold> HoldDirectory(const DirectoryRequest& request,
                                             DirectoryRefusal& refusal, std::string& message);

}  // namespace zep3d::client
