/*
 * Checks which start section of the configure file answers each requested mode, and which mode
 * comes of it. Each case writes a small package into a machine root of its own, initializes the
 * application's environment from it and asks for a section. The returned mode, the section's name
 * and the Setup_Type value in the registry must then agree with the table.
 */
#include "app/setup_app.h"
#include "machine/paths.h"
#include "machine/root.h"
#include "machine/testing/temp_root.h"
#include "registry/registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

namespace {

constexpr const char* kInstalling = "Software\\Korvane\\KV Installer\\Installing";

void WriteFile(const std::string& windowsPath, const std::string& text)
{
    const std::filesystem::path host = machine::ToHostPath(windowsPath);
    std::filesystem::create_directories(host.parent_path());
    std::ofstream(host, std::ios::binary) << text;
}

// Empty when the value cannot be read, so a case can tell "nothing written" from a stored 0.
std::optional<uint32_t> SetupType()
{
    uint32_t type = 0;
    if (CRegistry::GetValue(kInstalling, "Setup_Type", &type, HKEY_LOCAL_MACHINE, sizeof type) != 0)
        return std::nullopt;
    return type;
}

// The chosen mode may differ from the requested one: REINST_START_INFO_LOCAL gives
// kStartReinstallLocal for an uninstall request but kStartReinstallSource for a reinstall request.
// An empty section means that none fits.
struct StartCase {
    const char* sections;  // the configure file's start sections, one header each
    StartMode requested;
    StartMode chosen;
    const char* section;
};

// The program lies on drive C:, a fixed drive.
const StartCase kCases[] = {
    {"INSTALL_START_INFO", kStartInstall, kStartInstall, "INSTALL_START_INFO"},
    {"INSTALL_START_INFO", kStartReinstall, kStartInstall, "INSTALL_START_INFO"},
    {"UNINST_START_INFO REINST_START_INFO", kStartUninstall, kStartUninstall, "UNINST_START_INFO"},
    {"UNINST_START_INFO REINST_START_INFO", kStartReinstall, kStartReinstall, "REINST_START_INFO"},
    {"REINST_START_INFO_LOCAL INSTALL_START_INFO", kStartUninstall, kStartReinstallLocal,
     "REINST_START_INFO_LOCAL"},
    {"REINST_START_INFO_LOCAL INSTALL_START_INFO", kStartReinstall, kStartReinstallSource,
     "REINST_START_INFO_LOCAL"},
    {"REINST_START_INFO_CD UNINST_START_INFO", kStartReinstall, kStartUninstall, "UNINST_START_INFO"},
    {"DELETEALL_START_INFO INSTALL_START_INFO", kStartDeleteAll, kStartDeleteAll,
     "DELETEALL_START_INFO"},
    {"UNINST_START_INFO", kStartInstall, kStartInvalid, ""},
};

TEST(StartSection, TheSearchOrderOfEachRequest)
{
    for (const StartCase& c : kCases) {
        SCOPED_TRACE(std::string(c.sections) + " / request " + std::to_string(c.requested));
        // Made anew for each case: a Setup_Type left by an earlier row would break the last row,
        // which expects none.
        TempRoot root;
        machine::RootDirectory();
        WriteFile("C:\\pkg\\setup.dat",
                  "[PROGRAM_INFO]\nMFG=Korvane\nMDL=KV-100\nVIDPID=VID_1234&PID_0001\n"
                  "PROGRAM_NAME=KV Installer\n[OS_DEFINE]\nDEF_WIN2KS=WIN10\n");
        std::string configure;
        std::string names = c.sections;
        // For "UNINST_START_INFO REINST_START_INFO" the first pass finds the space at 17 and goes
        // on at 18. The second finds none, so the length passed to substr is too large and is cut
        // to the rest of the text, and npos ends the loop.
        for (size_t at = 0; at != std::string::npos;) {
            const size_t next = names.find(' ', at);
            configure += "[" + names.substr(at, next - at) + "]\nCMD_TYPE=CT_OPEN_DLG\n";
            at = next == std::string::npos ? next : next + 1;
        }
        WriteFile("C:\\pkg\\data\\zninst.zni", configure);
        WriteFile("C:\\pkg\\data\\zninst.cmd", "[COMMANDS]\n");
        WriteFile("C:\\pkg\\data\\String\\Lang_EN.str", "[MESSAGES]\n");

        auto app = std::make_unique<CSetupApp>();
        ASSERT_TRUE(app->Env().Initialize("C:\\pkg\\setup"));
        EXPECT_EQ(app->ChooseStartSection(c.requested), c.chosen);
        EXPECT_EQ(app->StartSection(), c.section);
        // Nothing is written when no section fits.
        const std::optional<uint32_t> expected =
            c.chosen == kStartInvalid ? std::nullopt : std::optional<uint32_t>(c.chosen);
        EXPECT_EQ(SetupType(), expected);
    }
}

}  // namespace
