// The running "Windows" as a program sees it, read from the machine root's
// registry store where Windows keeps these facts (see system_info.h):
//
//   HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion
//       CurrentVersion ("5.1"), CurrentMajorVersionNumber,
//       CurrentMinorVersionNumber, CurrentBuildNumber, CSDVersion, SystemRoot
//   HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion
//       VersionNumber ("4.10.2222"), SubVersionNumber (" A"): the 9x family,
//       whose roots lack the NT CurrentVersion value; ProgramFilesDir
//   HKLM\SYSTEM\CurrentControlSet\Control\ProductOptions
//       ProductType ("WinNT", "LanmanNT", "ServerNT"), ProductSuite
//   HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment
//       PROCESSOR_ARCHITECTURE ("x86", "AMD64"): the installer is a 32-bit
//       program, so on a 64-bit architecture it runs under emulation
//   HKCU\Control Panel\International
//       Locale ("00000407"): the user's default language
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace machine {

inline constexpr uint32_t kPlatformWin32s = 0;
inline constexpr uint32_t kPlatformWindows9x = 1;
inline constexpr uint32_t kPlatformWindowsNT = 2;

inline constexpr uint8_t kProductWorkstation = 1;
inline constexpr uint8_t kProductDomainController = 2;
inline constexpr uint8_t kProductServer = 3;

inline constexpr uint16_t kSuiteTerminal = 0x10;

// Where the facts above live, below HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER.
inline constexpr const char* kNtCurrentVersionKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
inline constexpr const char* kCurrentVersionKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
inline constexpr const char* kProductOptionsKey = "SYSTEM\\CurrentControlSet\\Control\\ProductOptions";
inline constexpr const char* kEnvironmentKey =
    "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
inline constexpr const char* kInternationalKey = "Control Panel\\International";

// The fields of the system's extended version record.
struct WindowsVersion {
    uint32_t majorVersion = 0;
    uint32_t minorVersion = 0;
    uint32_t buildNumber = 0;
    uint32_t platformId = 0;
    std::string csdVersion;  // service-pack text; the 9x sub-version (" A")
    uint16_t servicePackMajor = 0;
    uint16_t servicePackMinor = 0;
    uint16_t suiteMask = 0;
    uint8_t productType = 0;
};

// The basic version record (major, minor, build, platform, service text).
// False when the root describes no Windows version.
bool GetVersionBasic(WindowsVersion& version);

// The extended record, with service-pack numbers, suite and product type.
// Like the system call, false on systems that lack the extended form (the
// 9x family and NT 4 before Service Pack 6). Versions after 6.2 are
// reported as 6.2 (build 9200), as Windows does for a program without a
// compatibility manifest.
bool GetVersionExtended(WindowsVersion& version);

// Asks whether this (32-bit) process runs under the emulation layer of a
// 64-bit Windows. False when the system lacks that question (before XP
// Service Pack 2, the 9x family); then `wow64` is left alone.
bool QueryWow64Process(bool& wow64);

// The user's default language identifier; 0x0409 when the root holds none.
uint16_t GetUserDefaultLangId();

// The language identifier for a POSIX locale name ("de_DE.UTF-8" → 0x0407,
// "zh_TW" → 0x0404); 0x0409 for "C", "POSIX" and languages not known.
uint16_t LanguageIdFromLocale(std::string_view locale);

// Records the user's default language in the root. Windows error number.
uint32_t WriteUserLanguage(uint16_t languageId);

}  // namespace machine
