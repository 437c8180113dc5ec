// SPDX-License-Identifier: LGPL-2.1-or-later
// Starting a program again for another device directory. Each library build keys its shared
// table of open boards (the marks and sequence numbers every process of the directory shares) by
// the directory in the environment when the build loads, so a program told on its command line
// to use another directory must run again with that directory in its environment: the same
// program, the same arguments, the same process. POSIX builds only, as the device directory is.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace zep3d::client {

// Unless ZEP3D_DEVICE_DIR already names `directory`: puts it and `also` (variables the new run
// reads) into the environment and runs this program again in place with `argv`. Returns 0 when
// nothing had to be done; else the new run could not start, and the system error is returned
// (the environment is left as it was).
int RestartWithDeviceDirectory(const std::string& directory, char** argv,
                               const std::vector<std::pair<std::string, std::string>>& also = {});

}  // namespace zep3d::client
