/*
 * Checks the Windows version, emulation state and user language that the machine layer reports.
 * Each test calls RootDirectory on a TempRoot of its own before it touches the machine's state, so
 * it starts from a new root's defaults. The version test then writes one preset after another into
 * the same root and compares the answers with a table, while the language test goes from the plain
 * locale mapping to LANG and then to a stored language.
 */
#include "machine/root.h"
#include "machine/system_info.h"
#include "machine/windows_version.h"

#include "machine/testing/temp_root.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using machine::WindowsVersion;

TEST(SystemInfo, ANewRootIsA64BitWindows10SeenByAProgramWithoutManifest)
{
    TempRoot root;
    machine::RootDirectory();

    WindowsVersion basic;
    ASSERT_TRUE(machine::GetVersionBasic(basic));
    EXPECT_EQ(basic.platformId, machine::kPlatformWindowsNT);
    // Windows 10 reports itself as 6.2 to a program whose manifest does not declare support for
    // it, so 10.0 would be wrong here.
    EXPECT_EQ(basic.majorVersion, 6u);
    EXPECT_EQ(basic.minorVersion, 2u);
    WindowsVersion extended;
    ASSERT_TRUE(machine::GetVersionExtended(extended));
    EXPECT_EQ(extended.productType, machine::kProductWorkstation);
    bool wow64 = false;
    ASSERT_TRUE(machine::QueryWow64Process(wow64));
    EXPECT_TRUE(wow64);
}

struct PresetCase {
    const char* preset;
    uint32_t platform, major, minor;
    const char* csd;
    bool extended;
    // Compared only where extended is true; the 0 in the first three rows is a filler.
    uint8_t productType;
    bool askable;  // the process can be asked about emulation
    bool wow64;
};

const PresetCase kPresets[] = {
    {"98", 1, 4, 10, " ", false, 0, false, false},
    {"98se", 1, 4, 10, " A ", false, 0, false, false},
    {"me", 1, 4, 90, " ", false, 0, false, false},
    {"nt4", 2, 4, 0, "Service Pack 6", true, 1, false, false},
    {"2000", 2, 5, 0, "Service Pack 4", true, 1, false, false},
    {"xp", 2, 5, 1, "Service Pack 3", true, 1, true, false},
    {"xp64", 2, 5, 2, "Service Pack 2", true, 1, true, true},
    {"2003", 2, 5, 2, "Service Pack 2", true, 3, true, true},
    {"2003dc", 2, 5, 2, "Service Pack 2", true, 2, true, true},
    {"vista", 2, 6, 0, "Service Pack 2", true, 1, true, false},
    {"10", 2, 6, 2, "", true, 1, true, true},
};

TEST(SystemInfo, PresetsReadBackAsTheSystemCallsReportThem)
{
    TempRoot root;
    machine::RootDirectory();
    for (const PresetCase& c : kPresets) {
        SCOPED_TRACE(c.preset);
        // A failed write must end the test, since the checks below would otherwise read the
        // preceding preset.
        ASSERT_EQ(machine::WriteSystemVersion(c.preset), 0u);
        WindowsVersion basic;
        ASSERT_TRUE(machine::GetVersionBasic(basic));
        EXPECT_EQ(basic.platformId, c.platform);
        EXPECT_EQ(basic.majorVersion, c.major);
        EXPECT_EQ(basic.minorVersion, c.minor);
        EXPECT_EQ(basic.csdVersion, c.csd);
        WindowsVersion extended;
        EXPECT_EQ(machine::GetVersionExtended(extended), c.extended);
        if (c.extended) {
            EXPECT_EQ(extended.productType, c.productType);
        }
        bool wow64 = false;
        EXPECT_EQ(machine::QueryWow64Process(wow64), c.askable);
        EXPECT_EQ(wow64, c.wow64);
    }
    EXPECT_EQ(machine::WriteSystemVersion("os2"), 87u);
    // The table above has 11 rows, so this count also notices a preset added or dropped without a
    // row.
    EXPECT_EQ(machine::SystemVersionPresets().size(), 13u);
}

TEST(SystemInfo, UserLanguageFollowsTheLocale)
{
    // The region counts (pt_BR is 0x0416, pt_PT 0x0816), a codeset or modifier does not, and
    // unknown or empty names fall back to 0x0409.
    struct Case {
        const char* locale;
        uint16_t id;
    } const cases[] = {
        {"de_DE.UTF-8", 0x0407}, {"ja_JP.UTF-8", 0x0411}, {"ar_SA", 0x0401},
        {"en_US.UTF-8", 0x0409}, {"C", 0x0409},           {"POSIX", 0x0409},
        {"zh_TW.Big5", 0x0404},  {"pt_BR", 0x0416},       {"pt_PT@euro", 0x0816},
        {"xx_YY", 0x0409},       {"", 0x0409},
    };
    for (const Case& c : cases)
        EXPECT_EQ(machine::LanguageIdFromLocale(c.locale), c.id) << c.locale;

    TempRoot root;
    // Copied into a string because setenv may invalidate the pointer that getenv returned.
    const std::string saved = getenv("LANG") ? getenv("LANG") : "";
    // LC_ALL and LC_MESSAGES take precedence over LANG, so they must be gone for LANG to decide.
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    setenv("LANG", "de_DE.UTF-8", 1);
    machine::RootDirectory();
    EXPECT_EQ(machine::GetUserDefaultLangId(), 0x0407);
    // LANG still says German here, so the next check proves that the stored language wins.
    ASSERT_EQ(machine::WriteUserLanguage(0x0411), 0u);
    EXPECT_EQ(machine::GetUserDefaultLangId(), 0x0411);
    setenv("LANG", saved.c_str(), 1);
}

}  // namespace
