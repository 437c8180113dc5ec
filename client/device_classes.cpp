// SPDX-License-Identifier: LGPL-2.1-or-later
// Interface classes in the device directory, and class views.
#include "device_classes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <utility>
#include <vector>

#include "wire/device_folder.h"

namespace zep3d::client {
namespace {

namespace fs = std::filesystem;

// Answers questions about the boards in a device directory, which has one folder per interface
// class, and builds views that show a single class. The queries list the folders again on each
// call and keep nothing, so their answers can change from one call to the next. ClassIdentifier
// names the folder in queries and views alike, so a view's path can be used as a device directory
// itself.
constexpr const char* kPrimaryIdentifier = "688450c4-4f90-40d2-871b-359b8d6e3f65";
constexpr const char* kSinglePairIdentifier = "c1b7c34b-2a7e-4b8b-9eeb-be549b4df144";

// A variable that is set but empty counts as unset, so the search goes on to the next one.
std::string TemporaryRoot() {
    if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run) return run;
    if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp) return tmp;
    return "/tmp";
}

}  // namespace

const char* ClassName(InterfaceClass cls) {
    return cls == InterfaceClass::kPrimary ? "primary" : "single-pair";
}

std::optional<InterfaceClass> ParseClassName(std::string_view name) {
    if (name == "primary") return InterfaceClass::kPrimary;
    if (name == "single-pair") return InterfaceClass::kSinglePair;
    return std::nullopt;
}

const char* ClassIdentifier(InterfaceClass cls) {
    return cls == InterfaceClass::kPrimary ? kPrimaryIdentifier : kSinglePairIdentifier;
}

// The empty string stands for no usable directory; the queries below test for it first, since
// joining it with a class name would give a path at the file system's root.
std::string CurrentDeviceDirectory() { return wire::DeviceDirectory().value_or(""); }

bool ClassPresent(const std::string& directory, InterfaceClass cls) {
    if (directory.empty()) return false;
    return !wire::ListClassEntries(directory + "/" + ClassIdentifier(cls)).boards.empty();
}

std::string EntriesSignature(const std::string& directory) {
    std::string signature;
    if (directory.empty()) return signature;
    for (const InterfaceClass cls : {InterfaceClass::kPrimary, InterfaceClass::kSinglePair}) {
        const wire::ClassEntries entries =
            wire::ListClassEntries(directory + "/" + ClassIdentifier(cls));
        for (const std::string& path : entries.boards) {
            struct stat info {};
            // An entry that vanished since the listing is left out, not reported. stat follows
            // links, so a link pointed at another file changes the signature although its path
            // stays the same.
            if (::stat(path.c_str(), &info) != 0) continue;
            signature += path + ':' + std::to_string(info.st_dev) + ':' +
                         std::to_string(info.st_ino) + ':' + std::to_string(info.st_ctime) + '\n';
        }
    }
    return signature;
}

std::string UntrustedDeviceFolder() {
    const std::string folder = wire::DefaultDeviceFolder();
    return folder + ": " + wire::PrivateFolderProblem(folder).value_or("not private");
}

std::optional<std::string> RefusedSystemFolder() {
    const std::string folder = wire::SystemDeviceFolder();
    std::error_code ignored;
    // symlink_status looks at the link itself, so a dangling link still counts as existing. A
    // status that can't be read counts as absent.
    if (!fs::exists(fs::symlink_status(folder, ignored))) return std::nullopt;
    const std::optional<std::string> problem = wire::SystemFolderProblem();
    if (!problem) return std::nullopt;
    return folder + ": " + *problem;
}

std::vector<std::pair<std::string, std::string>> SkippedEntries(const std::string& directory) {
    std::vector<std::pair<std::string, std::string>> skipped;
    if (directory.empty()) return skipped;
    for (InterfaceClass cls : {InterfaceClass::kPrimary, InterfaceClass::kSinglePair}) {
        auto more = wire::ListClassEntries(directory + "/" + ClassIdentifier(cls)).skipped;
        skipped.insert(skipped.end(), more.begin(), more.end());
    }
    return skipped;
}

std::optional<ClassView> ClassView::Create(const std::string& directory, InterfaceClass cls,
                                           int& error) {
    std::string pattern = TemporaryRoot() + "/zep3d-class-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs a writable copy that ends in a null
    // character.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr) {  // mode 0700, a fresh name nobody else owns
        error = errno;
        return std::nullopt;
    }
    // From here the view owns the new folder: the failure return below removes it through the
    // destructor.
    ClassView view(name.data());
    std::error_code failure;
    // The link needs an absolute target, because a relative one would be resolved from the view's
    // folder and not from the working directory.
    const fs::path target = fs::absolute(fs::path(directory) / ClassIdentifier(cls), failure);
    if (!failure)
        fs::create_directory_symlink(target, fs::path(view.path_) / ClassIdentifier(cls), failure);
    if (failure) {
        error = failure.value();
        return std::nullopt;
    }
    return view;
}

ClassView ClassView::Adopt(std::string path) { return ClassView(std::move(path)); }

// Leaves the other path empty, so that only the new object removes the folder.
ClassView::ClassView(ClassView&& other) noexcept : path_(std::exchange(other.path_, {})) {}

ClassView::~ClassView() {
    // An empty path means the view was moved from or released, and the folder now has another
    // owner.
    if (path_.empty()) return;
    // Only the link and the folder this view made: never what the link points at.
    std::error_code ignored;
    // The view stores no class, and an adopted one has only its path, so both names are tried;
    // removing a missing one does nothing.
    fs::remove(fs::path(path_) / ClassIdentifier(InterfaceClass::kPrimary), ignored);
    fs::remove(fs::path(path_) / ClassIdentifier(InterfaceClass::kSinglePair), ignored);
    fs::remove(path_, ignored);
}

}  // namespace zep3d::client
