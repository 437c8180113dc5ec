// SPDX-License-Identifier: LGPL-2.1-or-later
// Sending a setting file to a board session.
#include "client/setting_transfer.h"

namespace zep3d::client {

files::ReadResult ReadSettingFile(const std::string& path) {
    return files::ReadBounded(path, kLargestSettingFile);
}

}  // namespace zep3d::client
