// SPDX-License-Identifier: LGPL-2.1-or-later
// Fuzzes the settings file: any bytes as zepsdk.ini, read and rewritten through CIniFile.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "client/register_text.h"
#include "settings/ini_document.h"
#include "settings/ini_file.h"

namespace {

// A scratch folder for the file, removed when the fuzzer exits.
class ScratchFolder {
public:
    ScratchFolder() : path_("/tmp/zep-ini-fuzz-XXXXXX") {
        if (::mkdtemp(path_.data()) == nullptr) std::abort();
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

const std::string& TempFolder() {
    static const ScratchFolder folder;
    return folder.Path();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void CheckDocument(const std::string& bytes) {
    zep3d::settings::IniDocument doc = zep3d::settings::IniDocument::Parse(bytes);
    // Without a UTF-16 BOM the file comes back byte for byte.
    if (!bytes.starts_with("\xFF\xFE") && doc.Serialize() != bytes) std::abort();
    if (!doc.Set("INI_SDK", "MON_CUTX", "-5") || !doc.Set("INI_SDK", "NEW_KEY", "a b")) {
        std::abort();
    }
    const zep3d::settings::IniDocument again = zep3d::settings::IniDocument::Parse(doc.Serialize());
    if (again.Find("ini_sdk", "mon_cutx") != "-5") std::abort();
    if (again.Find("INI_SDK", "NEW_KEY") != "a b") std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    CheckDocument(bytes);

    const std::string path = TempFolder() + "/zepsdk.ini";
    WriteFile(path, bytes);
    const zep3d::settings::CIniFile ini(zep3d::settings::SettingsPath{path, ""});
    (void)ini.GetInt("MON_CUTX", 0);
    if (ini.GetString("BUTTON8", "Button8", 32).size() > 31) std::abort();
    // A write syncs to disk, which is slow: a share of the inputs covers the thin file layer.
    if (size % 16 == 0 && (!ini.WriteInt("MONMODE", 3) || ini.GetInt("MONMODE", 1) != 3)) {
        std::abort();
    }
    // Typed register fields come from the same kind of outside text.
    (void)zep3d::client::ParseHexField(bytes);
    return 0;
}
