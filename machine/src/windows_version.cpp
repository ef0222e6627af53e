/*
 * Answers questions about the Windows version, 64-bit systems and the user's language from
 * registry values alone. The NT values are read first, and the basic query turns to the 9x ones
 * only if NT's CurrentVersion cannot be read. Later NT versions are cut back to 6.2 before the
 * extended query and the WOW64 query build on the numbers. A query that returns false leaves the
 * caller's output unchanged.
 */
#include "machine/windows_version.h"

#include "machine/reg_key.h"

#include <cstdlib>
#include <optional>
#include <string_view>

namespace machine {
namespace {

// A missing key, a failed query and a value that is not text all come back as nullopt, so callers
// cannot tell them apart.
std::optional<std::string> ReadText(MKEY root, const char* path, const char* name)
{
    RegKey key;
    if (key.Open(root, path) != 0)
        return std::nullopt;
    char data[1024];
    uint32_t type = 0;
    uint32_t size = sizeof(data);
    if (MachineRegQueryValue(key.get(), name, &type, data, &size) != 0)
        return std::nullopt;
    if (type != MREG_SZ && type != MREG_EXPAND_SZ && type != MREG_MULTI_SZ)
        return std::nullopt;
    // The length comes from the stored size, because the data may lack a terminating zero. Single
    // strings are then cut at the first zero, while a multi-string keeps its zeros for HasSuite to
    // split on.
    std::string text(data, size < sizeof(data) ? size : sizeof(data));
    if (type != MREG_MULTI_SZ)
        text = text.substr(0, text.find('\0'));
    return text;
}

std::optional<uint32_t> ReadDword(MKEY root, const char* path, const char* name)
{
    RegKey key;
    if (key.Open(root, path) != 0)
        return std::nullopt;
    uint32_t value = 0;
    uint32_t type = 0;
    uint32_t size = sizeof(value);
    if (MachineRegQueryValue(key.get(), name, &type, &value, &size) != 0 || type != MREG_DWORD)
        return std::nullopt;
    return value;
}

// "4.10.2222" or "5.1" into its numbers; missing parts stay 0.
void ParseDottedVersion(std::string_view text, WindowsVersion& version)
{
    uint32_t parts[3] = {0, 0, 0};
    size_t index = 0;
    for (char c : text) {
        if (c == '.') {
            // Leaves at the third dot, before the index can run past the array: "4.10.2222.7"
            // gives 4, 10 and 2222.
            if (++index == 3)
                break;
        } else if (c >= '0' && c <= '9') {
            parts[index] = parts[index] * 10 + static_cast<uint32_t>(c - '0');
        }
    }
    version.majorVersion = parts[0];
    version.minorVersion = parts[1];
    version.buildNumber = parts[2];
}

// "Service Pack 6" gives 6, and so would "Service Pack 6a", since atoi stops at the first
// character that is no digit. Text without the exact prefix, an empty one included, gives 0.
uint16_t ServicePackNumber(std::string_view csd)
{
    constexpr std::string_view kPrefix = "Service Pack ";
    if (csd.substr(0, kPrefix.size()) != kPrefix)
        return 0;
    return static_cast<uint16_t>(std::atoi(std::string(csd.substr(kPrefix.size())).c_str()));
}

uint8_t ProductTypeFromText(std::string_view text)
{
    if (text == "WinNT")
        return kProductWorkstation;
    if (text == "LanmanNT")
        return kProductDomainController;
    if (text == "ServerNT")
        return kProductServer;
    return 0;
}

// Compares whole entries of a zero-separated list, so a longer suite name that merely contains the
// wanted one does not match. The last entry may lack its zero.
bool HasSuite(const std::string& multiText, std::string_view suite)
{
    size_t start = 0;
    while (start < multiText.size()) {
        const size_t end = multiText.find('\0', start);
        const std::string_view entry(multiText.data() + start,
                                     (end == std::string::npos ? multiText.size() : end) - start);
        if (entry == suite)
            return true;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return false;
}

// A program without a compatibility manifest is told 6.2 on later systems.
void ApplyManifestLessView(WindowsVersion& version)
{
    // 6.3 and 10.0 count as later; 6.2 itself does not and keeps its own build number.
    const bool later = version.majorVersion > 6 ||
                       (version.majorVersion == 6 && version.minorVersion > 2);
    if (version.platformId == kPlatformWindowsNT && later) {
        version.majorVersion = 6;
        version.minorVersion = 2;
        version.buildNumber = 9200;
    }
}

bool ReadNtVersion(WindowsVersion& version)
{
    const auto current = ReadText(MKEY_LOCAL_MACHINE, kNtCurrentVersionKey, "CurrentVersion");
    if (!current)
        return false;
    version.platformId = kPlatformWindowsNT;
    ParseDottedVersion(*current, version);
    // The numeric values override the parsed text. With the "10" preset, "6.3" first becomes 10.0
    // with build 19045, and ApplyManifestLessView then makes it 6.2 build 9200, which is why that
    // call has to come last.
    if (auto major = ReadDword(MKEY_LOCAL_MACHINE, kNtCurrentVersionKey, "CurrentMajorVersionNumber"))
        version.majorVersion = *major;
    if (auto minor = ReadDword(MKEY_LOCAL_MACHINE, kNtCurrentVersionKey, "CurrentMinorVersionNumber"))
        version.minorVersion = *minor;
    // An NT CurrentVersion such as "5.1" has no third part, so the build number has to come from
    // its own value.
    if (auto build = ReadText(MKEY_LOCAL_MACHINE, kNtCurrentVersionKey, "CurrentBuildNumber"))
        version.buildNumber = static_cast<uint32_t>(std::atoi(build->c_str()));
    version.csdVersion = ReadText(MKEY_LOCAL_MACHINE, kNtCurrentVersionKey, "CSDVersion").value_or("");
    ApplyManifestLessView(version);
    return true;
}

bool Read9xVersion(WindowsVersion& version)
{
    const auto number = ReadText(MKEY_LOCAL_MACHINE, kCurrentVersionKey, "VersionNumber");
    if (!number)
        return false;
    version.platformId = kPlatformWindows9x;
    ParseDottedVersion(*number, version);
    version.csdVersion = ReadText(MKEY_LOCAL_MACHINE, kCurrentVersionKey, "SubVersionNumber").value_or("");
    return true;
}

}  // namespace

bool GetVersionBasic(WindowsVersion& version)
{
    WindowsVersion read;
    if (!ReadNtVersion(read) && !Read9xVersion(read))
        return false;
    version = read;
    return true;
}

// Succeeds only for NT 4.0 with Service Pack 6 and later; a 9x system fails at the first read.
bool GetVersionExtended(WindowsVersion& version)
{
    WindowsVersion read;
    if (!ReadNtVersion(read))
        return false;
    read.servicePackMajor = ServicePackNumber(read.csdVersion);
    // The service pack matters for 4.0 alone: 4.0 with pack 5 fails, while 5.0 passes without one.
    if (read.majorVersion < 4 || (read.majorVersion == 4 && read.servicePackMajor < 6))
        return false;
    read.productType = ProductTypeFromText(
        ReadText(MKEY_LOCAL_MACHINE, kProductOptionsKey, "ProductType").value_or(""));
    if (HasSuite(ReadText(MKEY_LOCAL_MACHINE, kProductOptionsKey, "ProductSuite").value_or(""),
                 "Terminal Server"))
        read.suiteMask |= kSuiteTerminal;
    version = read;
    return true;
}

bool QueryWow64Process(bool& wow64)
{
    WindowsVersion version;
    if (!GetVersionExtended(version))
        return false;
    // True from 5.1 with Service Pack 2 on: 5.1 with pack 1 fails, and 5.2 passes with any.
    // Versions cut back to 6.2 still pass.
    const bool hasQuestion = version.majorVersion > 5 ||
                             (version.majorVersion == 5 && version.minorVersion >= 2) ||
                             (version.majorVersion == 5 && version.minorVersion == 1 &&
                              version.servicePackMajor >= 2);
    if (!hasQuestion)
        return false;
    // A missing architecture counts as "x86", so the query succeeds and answers false.
    const std::string architecture =
        ReadText(MKEY_LOCAL_MACHINE, kEnvironmentKey, "PROCESSOR_ARCHITECTURE").value_or("x86");
    wow64 = architecture == "AMD64" || architecture == "IA64" || architecture == "ARM64";
    return true;
}

uint16_t GetUserDefaultLangId()
{
    constexpr uint16_t kEnglishUs = 0x0409;
    const auto locale = ReadText(MKEY_CURRENT_USER, kInternationalKey, "Locale");
    if (!locale || locale->empty())
        return kEnglishUs;
    char* end = nullptr;
    const unsigned long lcid = std::strtoul(locale->c_str(), &end, 16);
    // The whole text must be a hexadecimal number: "0407x" stops at the "x" and falls back to US
    // English, as does a value of 0.
    if (*end != '\0' || lcid == 0)
        return kEnglishUs;
    // The language identifier is the low 16 bits of the locale identifier, so "00010407" gives
    // 0x0407.
    return static_cast<uint16_t>(lcid & 0xFFFF);
}

}  // namespace machine
