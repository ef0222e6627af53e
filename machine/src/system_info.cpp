/*
 * Fills the registry with the values that tell programs the Windows version, the processor
 * architecture and the user's language. A version comes from a table of presets, looked up by name
 * and written through small key writers that remember their first error, so a run of values can be
 * written and checked once at the end. The default set-up applies the "10" preset, adds the
 * program files directory if the store has none, and then derives the language from the locale
 * variables. The writing functions return 0 or an error code, and a run that fails halfway is not
 * rolled back.
 */
#include "machine/system_info.h"

#include "machine/paths.h"
#include "machine/reg_key.h"
#include "machine/windows_version.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace machine {
namespace {

// One row of the preset table. The 9x and NT rows fill different fields; text that a row does not
// use is "" and not null, because WritePreset looks at the first character of csd without a null
// test.
struct VersionPreset {
    std::string_view name;
    uint32_t platformId;
    const char* version;      // "4.10.1998" (9x) or "5.1" (NT)
    const char* subVersion;   // 9x only: SubVersionNumber
    uint32_t majorNumber;     // NT: CurrentMajorVersionNumber, 0 = not written
    uint32_t minorNumber;
    const char* build;        // NT only
    const char* csd;          // NT only: service-pack text
    const char* productType;  // NT only: "WinNT", "ServerNT", "LanmanNT"
    const char* architecture;
    const char* productName;
};

// Windows 8.1 and later keep "6.3" in CurrentVersion for old programs and
// the real numbers in the two DWORD values.
constexpr std::array<VersionPreset, 13> kPresets{{
    {"95", kPlatformWindows9x, "4.00.950", " ", 0, 0, "", "", "", "x86", "Microsoft Windows 95"},
    {"95osr2", kPlatformWindows9x, "4.00.1111", " B", 0, 0, "", "", "", "x86", "Microsoft Windows 95"},
    {"98", kPlatformWindows9x, "4.10.1998", " ", 0, 0, "", "", "", "x86", "Microsoft Windows 98"},
    {"98se", kPlatformWindows9x, "4.10.2222", " A ", 0, 0, "", "", "", "x86", "Microsoft Windows 98"},
    {"me", kPlatformWindows9x, "4.90.3000", " ", 0, 0, "", "", "", "x86", "Microsoft Windows ME"},
    {"nt4", kPlatformWindowsNT, "4.0", "", 0, 0, "1381", "Service Pack 6", "WinNT", "x86", "Microsoft Windows NT"},
    {"2000", kPlatformWindowsNT, "5.0", "", 0, 0, "2195", "Service Pack 4", "WinNT", "x86", "Microsoft Windows 2000"},
    {"xp", kPlatformWindowsNT, "5.1", "", 0, 0, "2600", "Service Pack 3", "WinNT", "x86", "Microsoft Windows XP"},
    {"xp64", kPlatformWindowsNT, "5.2", "", 0, 0, "3790", "Service Pack 2", "WinNT", "AMD64", "Microsoft Windows XP"},
    {"2003", kPlatformWindowsNT, "5.2", "", 0, 0, "3790", "Service Pack 2", "ServerNT", "AMD64", "Microsoft Windows Server 2003"},
    {"2003dc", kPlatformWindowsNT, "5.2", "", 0, 0, "3790", "Service Pack 2", "LanmanNT", "AMD64", "Microsoft Windows Server 2003"},
    {"vista", kPlatformWindowsNT, "6.0", "", 0, 0, "6002", "Service Pack 2", "WinNT", "x86", "Windows Vista (TM) Business"},
    {"10", kPlatformWindowsNT, "6.3", "", 10, 0, "19045", "", "WinNT", "AMD64", "Windows 10 Pro"},
}};

// The match is exact and case-sensitive. The result points into the constant table, so it stays
// valid and must not be freed; an unknown name gives null.
const VersionPreset* FindPreset(std::string_view name)
{
    for (const VersionPreset& preset : kPresets)
        if (preset.name == name)
            return &preset;
    return nullptr;
}

// Holds one key open and latches the first error: once creating the key or writing a value has
// failed, later Text and Dword calls do nothing and result() keeps that first code.
class Writer {
public:
    Writer(MKEY root, const char* path) { result_ = key_.Create(root, path); }

    void Text(const char* name, std::string_view value)
    {
        // The size leaves out a terminating zero, since a string_view need not have one; a reader
        // has to take the length from the stored size.
        Set(name, MREG_SZ, value.data(), static_cast<uint32_t>(value.size()));
    }
    void Dword(const char* name, uint32_t value) { Set(name, MREG_DWORD, &value, sizeof(value)); }
    void Remove(const char* name)
    {
        // The outcome of the deletion is dropped, so it cannot set the latched error and stop the
        // writes that follow.
        if (key_)
            MachineRegDeleteValue(key_.get(), name);  // absent is fine
    }
    bool Has(const char* name) const
    {
        uint32_t size = 0;
        // Passes no data buffer and asks for the size alone, so the value's type and content play
        // no part. A key that could not be created reads as not having the value.
        return key_ && MachineRegQueryValue(key_.get(), name, nullptr, nullptr, &size) == 0;
    }
    uint32_t result() const { return result_; }

private:
    void Set(const char* name, uint32_t type, const void* data, uint32_t size)
    {
        // This test also keeps a key that could not be created from being written to.
        if (result_ == 0)
            result_ = MachineRegSetValue(key_.get(), name, type, data, size);
    }

    RegKey key_;
    uint32_t result_ = 0;
};

// Removes the version values of both Windows families and then writes those of the chosen one, so
// that switching from one preset to another leaves no mixture behind.
uint32_t WritePreset(const VersionPreset& preset)
{
    const bool nt = preset.platformId == kPlatformWindowsNT;
    Writer ntVersion(MKEY_LOCAL_MACHINE, kNtCurrentVersionKey);
    Writer version(MKEY_LOCAL_MACHINE, kCurrentVersionKey);
    Writer product(MKEY_LOCAL_MACHINE, kProductOptionsKey);
    Writer environment(MKEY_LOCAL_MACHINE, kEnvironmentKey);

    constexpr const char* kNtValues[] = {"CurrentVersion", "CurrentMajorVersionNumber",
                                         "CurrentMinorVersionNumber", "CurrentBuildNumber",
                                         "CSDVersion", "ProductName"};
    // Removal must come before writing and cover both families, because the version reader tries
    // the NT values first: a CurrentVersion left over from "10" would hide the VersionNumber of
    // "98". Likewise a leftover CurrentMajorVersionNumber of 10 would override the "5.1" of "xp".
    for (const char* name : kNtValues)
        ntVersion.Remove(name);
    version.Remove("VersionNumber");
    version.Remove("SubVersionNumber");
    version.Remove("Version");
    product.Remove("ProductType");

    if (nt) {
        ntVersion.Text("CurrentVersion", preset.version);
        // The major number decides for both values, so "10" also writes its minor number 0.
        if (preset.majorNumber != 0) {
            ntVersion.Dword("CurrentMajorVersionNumber", preset.majorNumber);
            ntVersion.Dword("CurrentMinorVersionNumber", preset.minorNumber);
        }
        ntVersion.Text("CurrentBuildNumber", preset.build);
        // An empty service-pack text leaves the value absent instead of storing an empty string.
        if (*preset.csd)
            ntVersion.Text("CSDVersion", preset.csd);
        ntVersion.Text("ProductName", preset.productName);
        ntVersion.Text("SystemRoot", WindowsDirectory());
        product.Text("ProductType", preset.productType);
    } else {
        version.Text("VersionNumber", preset.version);
        version.Text("SubVersionNumber", preset.subVersion);
        version.Text("Version", preset.productName);
    }
    environment.Text("PROCESSOR_ARCHITECTURE", preset.architecture);

    // The four writers fail independently: an error in one does not stop the others, and the first
    // failing one in this order supplies the result.
    for (const Writer* writer : {&ntVersion, &version, &product, &environment})
        if (writer->result() != 0)
            return writer->result();
    return 0;
}

// Windows language identifiers of the ISO 639 languages, with the default
// sublanguage (1) unless a country below says otherwise.
struct LanguageCode {
    std::string_view name;
    uint16_t id;
};

// The low ten bits are the primary language and the bits above them the sublanguage: 0x0407 is
// language 7, sublanguage 1. Two entries differ from the default of 1: "zh" has sublanguage 2 and
// "es" has 3.
constexpr LanguageCode kLanguages[] = {
    {"ar", 0x0401}, {"bg", 0x0402}, {"ca", 0x0403}, {"zh", 0x0804}, {"cs", 0x0405},
    {"da", 0x0406}, {"de", 0x0407}, {"el", 0x0408}, {"en", 0x0409}, {"es", 0x0C0A},
    {"fi", 0x040B}, {"fr", 0x040C}, {"he", 0x040D}, {"hu", 0x040E}, {"is", 0x040F},
    {"it", 0x0410}, {"ja", 0x0411}, {"ko", 0x0412}, {"nl", 0x0413}, {"nb", 0x0414},
    {"no", 0x0414}, {"pl", 0x0415}, {"pt", 0x0416}, {"ro", 0x0418}, {"ru", 0x0419},
    {"hr", 0x041A}, {"sk", 0x041B}, {"sq", 0x041C}, {"sv", 0x041D}, {"th", 0x041E},
    {"tr", 0x041F}, {"ur", 0x0420}, {"id", 0x0421}, {"uk", 0x0422}, {"be", 0x0423},
    {"sl", 0x0424}, {"et", 0x0425}, {"lv", 0x0426}, {"lt", 0x0427}, {"vi", 0x042A},
};

// Searched before the plain languages. A country that is not listed falls back to its language, so
// "de_LU" gets the 0x0407 of "de".
constexpr LanguageCode kCountryLanguages[] = {
    {"zh_TW", 0x0404}, {"zh_CN", 0x0804}, {"zh_HK", 0x0C04}, {"zh_SG", 0x1004},
    {"de_CH", 0x0807}, {"de_AT", 0x0C07}, {"en_GB", 0x0809}, {"en_AU", 0x0C09},
    {"en_CA", 0x1009}, {"en_NZ", 0x1409}, {"en_IE", 0x1809}, {"es_MX", 0x080A},
    {"fr_BE", 0x080C}, {"fr_CA", 0x0C0C}, {"fr_CH", 0x100C}, {"it_CH", 0x0810},
    {"nl_BE", 0x0813}, {"pt_PT", 0x0816}, {"sv_FI", 0x081D}, {"ar_EG", 0x0C01},
};

// The locale the user's messages follow, in the POSIX order of precedence.
std::string UserLocale()
{
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        // A variable set to an empty string counts as unset, and the next one is asked.
        if (value && *value)
            return value;
    }
    return "C";
}

}  // namespace

uint16_t LanguageIdFromLocale(std::string_view locale)
{
    constexpr uint16_t kEnglishUs = 0x0409;
    // Cuts off encoding and modifier, so "de_CH.UTF-8" becomes "de_CH" and matches 0x0807. With
    // neither present the search yields npos, which keeps the whole text.
    const std::string_view base = locale.substr(0, locale.find_first_of(".@"));
    for (const LanguageCode& entry : kCountryLanguages)
        if (entry.name == base)
            return entry.id;
    const std::string_view language = base.substr(0, base.find('_'));
    for (const LanguageCode& entry : kLanguages)
        if (entry.name == language)
            return entry.id;
    // Reached by "C", "POSIX", an empty locale and languages the table lacks.
    return kEnglishUs;
}

uint32_t WriteUserLanguage(uint16_t languageId)
{
    char locale[16];
    // Eight hexadecimal digits, so 0x0407 is stored as "00000407"; GetUserDefaultLangId reads it
    // back in base 16.
    std::snprintf(locale, sizeof(locale), "%08X", static_cast<unsigned>(languageId));
    Writer international(MKEY_CURRENT_USER, kInternationalKey);
    international.Text("Locale", locale);
    return international.result();
}

uint32_t WriteDefaultSystemInfo()
{
    // The result is dereferenced untested, so the table must keep a row named "10". The preset is
    // written unconditionally and replaces a version chosen earlier.
    if (const uint32_t result = WritePreset(*FindPreset("10")); result != 0)
        return result;
    Writer version(MKEY_LOCAL_MACHINE, kCurrentVersionKey);
    if (!version.Has("ProgramFilesDir"))
        version.Text("ProgramFilesDir", ProgramFilesDirectory());
    // WriteUserLanguage reports only on its own key, so an error of this one has to be returned
    // here.
    if (version.result() != 0)
        return version.result();
    return WriteUserLanguage(LanguageIdFromLocale(UserLocale()));
}

uint32_t WriteSystemVersion(std::string_view preset)
{
    const VersionPreset* found = FindPreset(preset);
    // 87 is ERROR_INVALID_PARAMETER; an unknown name is turned down before any value is removed or
    // written.
    if (!found)
        return 87;
    return WritePreset(*found);
}

// Lists the names in table order. The views point at string literals, so they outlive the returned
// vector.
std::vector<std::string_view> SystemVersionPresets()
{
    std::vector<std::string_view> names;
    for (const VersionPreset& preset : kPresets)
        names.push_back(preset.name);
    return names;
}

}  // namespace machine
