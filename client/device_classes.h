// SPDX-License-Identifier: LGPL-2.1-or-later
// The device directory as the library sees it: one folder per interface class, named by the
// class identifier, whose entries are the boards at positions 0, 1, 2 ... The library serves the
// boards of a directory only when exactly one of the two classes is present; a class view lets a
// program reach one class of a directory that holds both.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zep3d::client {

enum class InterfaceClass { kPrimary, kSinglePair };

// "primary" or "single-pair", and back (nothing for any other text).
const char* ClassName(InterfaceClass cls);
std::optional<InterfaceClass> ParseClassName(std::string_view name);
// The class identifier in lower case: the name of the class's folder.
const char* ClassIdentifier(InterfaceClass cls);

// The directory the library reads (wire::DeviceDirectory): $ZEP3D_DEVICE_DIR, else the system
// folder /dev/zep3d while it exists and is trusted, else a private $XDG_RUNTIME_DIR/zep3d or
// /tmp/zep3d-<uid>; empty when the folder found is not private.
std::string CurrentDeviceDirectory();

// Whether the class has a board at position 0 of `directory` (the library's presence test).
bool ClassPresent(const std::string& directory, InterfaceClass cls);

// What identifies the boards of `directory` now: each board entry of both class folders with
// the identity of what it names (device, inode, change time), one line each; empty for no
// directory or no board. Reads the folders only, never a board: a program that watches for
// boards coming and going compares it at a bounded pace and lists the boards when it changes.
std::string EntriesSignature(const std::string& directory);

// Why the device folder is not used, when CurrentDeviceDirectory is empty: "FOLDER: REASON".
std::string UntrustedDeviceFolder();

// Why the system folder is passed over although it exists ("FOLDER: REASON"), or nothing.
std::optional<std::string> RefusedSystemFolder();

// The entries of both class folders that are no boards, each with the reason it is skipped.
std::vector<std::pair<std::string, std::string>> SkippedEntries(const std::string& directory);

// A private directory (mode 0700) that holds only a link to one class folder of `directory`,
// removed with its link when the view goes. Point the library at Path() before a build is
// loaded: the build keys its shared board table by the device directory, so boards reached
// through a view share open marks only with programs that use the same view.
class ClassView {
public:
    // Nothing when the directory cannot be made; `error` then holds the errno.
    static std::optional<ClassView> Create(const std::string& directory, InterfaceClass cls,
                                           int& error);
    // Takes over a view made by an earlier Create (for example before an exec).
    static ClassView Adopt(std::string path);
    ClassView(ClassView&& other) noexcept;
    ClassView& operator=(ClassView&&) = delete;
    ~ClassView();

    const std::string& Path() const { return path_; }
    // Forgets the view without removing it (its new owner adopts it).
    std::string Release() { return std::exchange(path_, {}); }

private:
    explicit ClassView(std::string path) : path_(std::move(path)) {}
    std::string path_;
};

}  // namespace zep3d::client
