#include "env/platform.h"

#include "env/env_text.h"
#include "env/profile_file.h"
#include "log/log.h"
#include "machine/windows_version.h"
#include "profile/text.h"
#include "registry/registry.h"
#include "sysapi/api_function.h"

#include <cstdio>
#include <vector>

namespace {

constexpr const char* kOsDefineSection = "OS_DEFINE";

// The version record, extended form first; `extended` tells which.
bool ReadVersion(machine::WindowsVersion& version, bool& extended)
{
    extended = machine::GetVersionExtended(version);
    return extended || machine::GetVersionBasic(version);
}

std::string ServiceText(const machine::WindowsVersion& version)
{
    return UpperCase(std::string(profile_text::TrimBlanks(version.csdVersion)));
}

uint32_t Windows9xCode(const machine::WindowsVersion& version)
{
    const std::string service = ServiceText(version);
    switch (version.minorVersion) {
    case 0:
        return service == "B" || service == "C" ? 4 : 3;
    case 10:
        return service == "A" ? 7 : 6;
    case 90:
        return 9;
    default:
        return 10;
    }
}

void NtCode(const machine::WindowsVersion& version, uint32_t& code, uint32_t& family)
{
    family = kFamilyNT5;
    switch (version.majorVersion) {
    case 3:
        code = 11;
        family = kFamilyNT4;
        break;
    case 4:
        code = 12;
        family = kFamilyNT4;
        break;
    case 5:
        code = version.minorVersion == 0 ? 13 : version.minorVersion == 2 ? 16 : 14;
        break;
    case 6:
        code = 18;
        break;
    default:
        code = 13;
        break;
    }
}

std::string VersionKey(uint32_t platformId, uint32_t major, uint32_t minor)
{
    char key[32];
    std::snprintf(key, sizeof(key), "0X%04X%02X%02X", platformId, major, minor);
    return key;
}

bool LookUp(const CProfileFile& data, const std::string& key, std::string& value)
{
    return data.GetString(kOsDefineSection, key.c_str(), value);
}

// The 64-bit variants of the base key, in the order they are tried.
std::vector<std::string> Wow64Keys(const std::string& base, bool extended, uint8_t productType)
{
    std::vector<std::string> keys = {base + ".64"};
    if (!extended)
        return keys;
    if (productType == machine::kProductWorkstation) {
        keys.push_back(base + ".64.PRO");
    } else if (productType == machine::kProductDomainController) {
        keys.push_back(base + ".64.DOM");
        keys.push_back(base + ".64.SER");
    } else {
        keys.push_back(base + ".64.SER");
    }
    return keys;
}

}  // namespace

bool GetPlatformCode(uint32_t& code, uint32_t& family)
{
    machine::WindowsVersion version;
    bool extended = false;
    if (!ReadVersion(version, extended))
        return false;
    switch (version.platformId) {
    case machine::kPlatformWin32s:
        code = 2;
        family = kFamilyWin32s;
        return true;
    case machine::kPlatformWindows9x:
        code = Windows9xCode(version);
        family = kFamilyWindows9x;
        return true;
    default:
        NtCode(version, code, family);
        break;
    }
    // XP x64 reports NT 5.2 like Server 2003; its workstation type tells.
    if (code == 16 && extended && version.productType == machine::kProductWorkstation && IsWow64())
        code = 14;
    return true;
}

bool IsWow64()
{
    bool wow64 = false;
    return CAPIFunction().IsWow64Process(&wow64) && wow64;
}

bool IsWindowsMeByRegistry()
{
    char value[260] = {};
    if (CRegistry::GetValue("Software\\Microsoft\\Windows\\CurrentVersion", "VersionNumber", value,
                            HKEY_LOCAL_MACHINE, sizeof(value)) != 0)
        return false;
    return std::string(value).find("4.90.") != std::string::npos;
}

bool BuildPlatformKey(const CProfileFile& data, std::string& key, CLog& log)
{
    key.clear();
    machine::WindowsVersion version;
    bool extended = false;
    if (!ReadVersion(version, extended)) {
        log.WriteError(0, "Get OS Version fail");
        return false;
    }
    std::string base = VersionKey(version.platformId, version.majorVersion, version.minorVersion);

    if (IsWow64()) {
        for (const std::string& candidate : Wow64Keys(base, extended, version.productType))
            if (LookUp(data, candidate, key))
                return true;
    }
    const bool is9x = version.platformId == machine::kPlatformWindows9x;
    if (is9x && version.majorVersion == 4 && version.minorVersion == 10 && IsWindowsMeByRegistry())
        base = "0X0001045A";
    if (LookUp(data, base, key))
        return true;

    std::string fallback;
    if (is9x) {
        fallback = "0X0001040A";
    } else if (version.majorVersion == 4) {
        fallback = "0X00020400";
    } else {
        if (LookUp(data, "DEF_WIN2KS", key))
            return true;
        fallback = "0X00020500";
    }
    if (LookUp(data, fallback, key))
        return true;
    key.clear();
    return false;
}
