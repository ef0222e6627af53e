// What Windows the installer runs on: a platform code and family for the
// code's decisions, and the package's own platform key from OS_DEFINE.
#pragma once

#include <cstdint>
#include <string>

class CLog;
class CProfileFile;

// Platform families.
inline constexpr uint32_t kFamilyWin32s = 2;
inline constexpr uint32_t kFamilyWindows9x = 10;
inline constexpr uint32_t kFamilyNT4 = 15;  // NT 3 and 4
inline constexpr uint32_t kFamilyNT5 = 17;  // NT 5 and later

// False only when the version cannot be read.
bool GetPlatformCode(uint32_t& code, uint32_t& family);

// This 32-bit program runs under the emulation layer of a 64-bit Windows.
bool IsWow64();

// The 9x registry says Windows Me ("4.90." in VersionNumber).
bool IsWindowsMeByRegistry();

// The OS_DEFINE value that fits the running system; false (and an empty
// key) when the version cannot be read or no key fits.
bool BuildPlatformKey(const CProfileFile& data, std::string& key, CLog& log);
