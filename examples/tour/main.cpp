// demo_tour PACKAGE-DIR: loads the package's registry dump into the current
// machine root and shows typed values of the package's profiles.
#include "machine/errors.h"
#include "machine/paths.h"
#include "machine/root.h"
#include "profile/profile.h"
#include "registry/registry.h"
#include "env/install_env.h"
#include "log/log.h"
#include "ui/ui_port.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

std::string Path(const std::string& dir, const char* name) { return dir + "/" + name; }

// Prints one string value, or "(missing)" when GetString returns a nonzero error; the buffer,
// which may then be unset, is not printed in that case.
void ShowString(CProfile& profile, const char* section, const char* key, bool escapes = false)
{
    char text[16384];
    DWORD error = profile.GetString(section, key, text, sizeof text, escapes);
    std::printf("  [%s] %-18s %s\n", section, key, error ? "(missing)" : text);
}

void ShowNumbers(CProfile& profile)
{
    // The results start at zero because the return values below are not checked: a value that a
    // call does not fill in prints as 0.
    DWORD number = 0, colour = 0;
    SIZE size{};
    RECT rect{};
    profile.GetDword("FONT.TITLE", "LF_HEIGHT", &number);
    profile.GetControl("BUTTON.NEXT", "SIZE", &size);
    profile.GetControl("GRADIENTRECT.HEADER", "START_COLOR", &colour);
    profile.GetControl("DLG_COMMON", "DLG_RECT", &rect);
    std::printf("  [FONT.TITLE] LF_HEIGHT                 %u\n", number);
    std::printf("  [BUTTON.NEXT] SIZE                     %d x %d\n", size.cx, size.cy);
    // Red sits in the lowest byte, so the hex digits read blue, green, red: r 255, g 128, b 0 is
    // 255 + 32768 = 33023 and prints as 0x0080FF.
    std::printf("  [GRADIENTRECT.HEADER] START_COLOR      0x%06X (r + g*256 + b*65536)\n", colour);
    std::printf("  [DLG_COMMON] DLG_RECT                  (%d,%d)-(%d,%d)\n", rect.left, rect.top, rect.right,
                rect.bottom);
}

// The installer's environment for a program named "setup" in the package:
// the data file setup.dat, the language from the earlier installation that
// the registry dump recorded, the platform key of this machine.
void ShowEnvironment(const std::string& package)
{
    // The log and the null user interface are declared before the environment built on them, so
    // they are destroyed after it.
    CLog log;
    CNullUiPort ui;
    CInstallEnv env(log, ui);
    // The path is made absolute first, so a relative PACKAGE-DIR works too, and then turned into
    // the Windows form that Initialize is given.
    const std::string program = machine::ToWindowsPath(std::filesystem::absolute(package) / "setup");
    // A failed Initialize is only reported; the lines below still print whatever the environment
    // holds by then.
    std::printf("Installer environment for %s: %s\n", program.c_str(), env.Initialize(program) ? "ready" : "failed");
    std::printf("  version %s, model %s %s, program name \"%s\"\n", env.Version().c_str(),
                env.Model().manufacturer.c_str(), env.Model().model.c_str(), env.Model().programName.c_str());
    std::printf("  install record key HKLM\\%s\n", env.RegistryKeys().installed.c_str());
    std::printf("  language 0x%04X (%s), system language 0x%04X; string file %s\n", env.Language().id,
                env.Language().abbreviation.c_str(), env.Language().systemId, env.StringFilePath().c_str());
    std::printf("  platform key %s, running under 64-bit emulation: %s\n", env.Paths().osDefine.c_str(),
                env.SystemDirs().is64Bit ? "yes" : "no");
    std::printf("  destination %s\n", env.Paths().destinationDir.c_str());
    std::string title;
    env.ConfigureProfile().GetString("STATIC.WELCOME_TITLE", "NAME", title);
    std::printf("  [STATIC.WELCOME_TITLE] NAME = %s\n", title.c_str());
    // TempDirectory gives a Windows path; ToHostPath turns the log's name into the path where it
    // can be opened on the host.
    const auto logFile = machine::ToHostPath(machine::TempDirectory() + "demo_tour.log");
    std::printf("  the run's log: %s\n\n", logFile.c_str());
}

}  // namespace

int main(int argc, char** argv)
{
    // Exactly one argument is accepted. Status 2 marks wrong usage, apart from the 1 that a failed
    // registry load returns at the end.
    if (argc != 2) {
        std::fprintf(stderr, "usage: demo_tour PACKAGE-DIR\n");
        return 2;
    }
    const std::string package = argv[1];
    std::printf("Machine root: %s\n", machine::RootDirectory().c_str());
    std::printf("  drive C:      %s\n", machine::ToHostPath("C:\\").c_str());
    std::printf("  temporary:    %s -> %s\n\n", machine::TempDirectory().c_str(),
                machine::ToHostPath(machine::TempDirectory()).c_str());

    const std::string dump = Path(package, "machine.reg");
    // This has to come before ShowEnvironment, which reads the earlier installation's language
    // from the registry this call fills. A failure is printed and remembered, and the tour goes
    // on.
    const DWORD loaded = CRegistry::LoadFromFile(dump.c_str());
    std::printf("Registry dump %s loaded: error %u %s\n\n", dump.c_str(), loaded,
                machine::ErrorMessageText(loaded).c_str());

    const std::string data = Path(package, "setup.dat");
    // The data file is passed as both arguments here; the profiles below pass their own file first
    // and the data file second.
    CProfile dataProfile(data.c_str(), data.c_str());
    std::printf("Data file %s (loaded: %s)\n", data.c_str(), dataProfile.IsLoaded() ? "yes" : "no");
    ShowString(dataProfile, "PROGRAM_INFO", "PROGRAM_NAME");
    ShowString(dataProfile, "PROGRAM_INFO", "VIDPID");
    // Starts at zero, so a PRECREATE_DLG that the call does not fill in prints as 0.
    DWORD precreate = 0;
    dataProfile.GetDword("OPTION", "PRECREATE_DLG", &precreate);
    std::printf("  [OPTION] %-22s %u\n\n", "PRECREATE_DLG", precreate);

    const std::string pages = Path(package, "data/zninst.zni");
    CProfile pageProfile(pages.c_str(), data.c_str());
    std::printf("Configure file %s\n", pages.c_str());
    ShowNumbers(pageProfile);

    for (const char* language : {"EN", "GR", "AB"}) {
        // Builds names such as data/String/Lang_EN.str under the package. The temporary string
        // behind c_str() lives until the end of this statement, after Path has made its own copy.
        const std::string strings = Path(package, ("data/String/Lang_" + std::string(language) + ".str").c_str());
        CProfile stringProfile(strings.c_str(), data.c_str());
        std::printf("\nString file %s\n", strings.c_str());
        // The only calls that ask for escapes; the PROGRAM_INFO values above are read with the
        // default, false.
        ShowString(stringProfile, "MESSAGES", "STR_WELCOME_TEXT", true);
    }
    std::printf("\n");
    ShowEnvironment(package);
    // Only the registry load decides the exit status: missing profile values or a failed
    // environment show in the output but still return 0.
    return loaded == machine::kSuccess ? 0 : 1;
}
