/*
 * Checks how the Windows version becomes a platform key such as XP or S2003X64, and how that key
 * helps to pick a section of the configure file. A preset version is written first, then the
 * package tables, and only after that is the environment initialised, since the key depends on
 * both. The later tests put variant sections or an oversized section list into the configure file
 * and query it by the plain name START.
 */
#include "env_fixture.h"

#include "env/platform.h"
#include "machine/system_info.h"
#include "registry/registry.h"

namespace {

// An OS_DEFINE table as packages write it.
constexpr const char* kOsDefine =
    "[OS_DEFINE]\n"
    "0X0001040A=W98\n0X0001045A=WME\n0X00020400=NT4\n0X00020500=W2K\n0X00020501=XP\n"
    "0X00020502=S2003\n0X00020502.64.PRO=XP64\n0X00020502.64.SER=S2003X64\n"
    "0X00020502.64.DOM=DC64\n0X00020600=VISTA\n0X00020602.64=WIN8UP64\n"
    "[OS_DIR]\nXP64=xp_x64\n";

TEST_F(EnvTest, EveryWindowsGetsItsCodeFamilyAndPlatformKey)
{
    // The key depends on platform, version and, for some 64-bit entries, edition: xp64 and 2003
    // share the prefix 0X00020502.64 and part at .PRO and .SER. A version without its own entry
    // takes another one: 95 is older than the 4.10 entry yet gets W98.
    struct Case {
        const char* preset;
        uint32_t code;
        uint32_t family;
        bool wow64;
        const char* key;
        // The same as the key unless OS_DIR renames it, as it does for XP64 with xp_x64.
        const char* osDir;
    } const cases[] = {
        {"95", 3, 10, false, "W98", "W98"},
        {"95osr2", 4, 10, false, "W98", "W98"},
        {"98", 6, 10, false, "W98", "W98"},
        {"98se", 7, 10, false, "W98", "W98"},
        {"me", 9, 10, false, "WME", "WME"},
        {"nt4", 12, 15, false, "NT4", "NT4"},
        {"2000", 13, 17, false, "W2K", "W2K"},
        {"xp", 14, 17, false, "XP", "XP"},
        {"xp64", 14, 17, true, "XP64", "xp_x64"},
        {"2003", 16, 17, true, "S2003X64", "S2003X64"},
        {"2003dc", 16, 17, true, "DC64", "DC64"},
        {"vista", 18, 17, false, "VISTA", "VISTA"},
        {"10", 18, 17, true, "WIN8UP64", "WIN8UP64"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preset);
        TearDown();
        SetUp();
        // Set before the direct calls below and before Initialize, so that both work from the same
        // system.
        ASSERT_EQ(machine::WriteSystemVersion(c.preset), 0u);
        uint32_t code = 0;
        uint32_t family = 0;
        ASSERT_TRUE(GetPlatformCode(code, family));
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(family, c.family);
        EXPECT_EQ(IsWow64(), c.wow64);

        WriteData(kOsDefine);
        ASSERT_TRUE(Initialize());
        EXPECT_EQ(Env().Paths().osDefine, c.key);
        EXPECT_EQ(Env().Paths().osDir, c.osDir);
        EXPECT_TRUE(Logged(std::string("OS Define String = ") + c.key));
        EXPECT_EQ(Env().SystemDirs().is64Bit, c.wow64);
    }
}

TEST_F(EnvTest, PlatformKeyFallbacks)
{
    // DEF_WIN2KS serves Windows 2000 and later: xp takes it even ahead of the older W2K entry,
    // while nt4 and 98 get nothing from it. Without it a lower version's entry is used, as W2K is
    // for xp and W98 for me.
    struct Case {
        const char* preset;
        const char* table;
        const char* key;
    } const cases[] = {
        {"xp", "[OS_DEFINE]\nDEF_WIN2KS=ANY\n0X00020500=W2K\n", "ANY"},
        {"10", "[OS_DEFINE]\nDEF_WIN2KS=ANY\n", "ANY"},
        {"xp", "[OS_DEFINE]\n0X00020500=W2K\n", "W2K"},
        {"me", "[OS_DEFINE]\n0X0001040A=W98\n", "W98"},
        {"nt4", "[OS_DEFINE]\nDEF_WIN2KS=ANY\n", ""},
        {"98", "[OS_DEFINE]\nDEF_WIN2KS=ANY\n", ""},
        {"xp", "[OS_DEFINE]\nOTHER=1\n", ""},
        {"xp", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.preset) + " " + c.table);
        TearDown();
        SetUp();
        machine::WriteSystemVersion(c.preset);
        WriteData(c.table);
        // A package without a matching entry still initialises; its key and directory are just
        // empty.
        ASSERT_TRUE(Initialize());
        EXPECT_EQ(Env().Paths().osDefine, c.key);
        if (!*c.key) {
            EXPECT_EQ(Env().Paths().osDir, "");
        }
    }
}

TEST_F(EnvTest, AMeReportingWindows98VersionIsTakenForMe)
{
    // Windows Me in compatibility mode reports 4.10; its registry says 4.90.
    machine::WriteSystemVersion("98");
    // The preset stays at 98, so it is this value that makes the answer true.
    CRegistry::SetValue("Software\\Microsoft\\Windows\\CurrentVersion", "VersionNumber", "4.90.3000",
                        HKEY_LOCAL_MACHINE);
    EXPECT_TRUE(IsWindowsMeByRegistry());
}

TEST_F(EnvTest, FindPlatformSectionPrefersTheMostSpecificVariant)
{
    // The suffixes rank as platform, language, NETWORK, USB, and a higher one outweighs all lower
    // ones together, as if they counted 8, 4, 2 and 1. START.XP.USB makes 9 and beats
    // START.EN.NETWORK.USB with 7; START.EN.USB makes 5 and beats START.NETWORK.USB with 3. The
    // last row also shows that case is ignored in the match and that the name comes back in upper
    // case, not as the file spells it.
    struct Case {
        const char* options;
        const char* sections;
        const char* found;
    } const cases[] = {
        {"", "[START]\n[START.EN]\n", "START.EN"},
        {"", "[START]\n[START.EN]\n[START.XP]\n", "START.XP"},
        {"", "[START]\n[START.XP.EN]\n[START.XP]\n", "START.XP.EN"},
        {"", "[START]\n", "START"},
        {"", "[OTHER]\n", nullptr},
        {"NETWORK=1\n", "[START.EN]\n[START.XP.NETWORK]\n", "START.XP.NETWORK"},
        {"NETWORK=1\n", "[START.EN]\n[START.NETWORK]\n", "START.EN"},
        {"USB_ONLY=1\n", "[START.EN.USB]\n[START.XP]\n", "START.XP"},
        {"NETWORK=1\nUSB_ONLY=1\n", "[START.XP.USB]\n[START.XP.NETWORK]\n", "START.XP.NETWORK"},
        {"NETWORK=1\nUSB_ONLY=1\n", "[START.EN.NETWORK.USB]\n[START.XP.USB]\n", "START.XP.USB"},
        {"NETWORK=1\nUSB_ONLY=1\n", "[START.NETWORK.USB]\n[start.en.usb]\n", "START.EN.USB"},
    };
    machine::WriteSystemVersion("xp");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.options) + c.sections);
        TearDown();
        SetUp();
        machine::WriteSystemVersion("xp");
        WriteFile("C:\\pkg\\data\\zninst.zni", c.sections);
        WriteData(std::string("[OS_DEFINE]\n0X00020501=XP\n[OPTION]\n") + c.options);
        ASSERT_TRUE(Initialize());
        std::string found;
        EXPECT_EQ(Env().ConfigureProfile().FindPlatformSection("START", found), c.found != nullptr);
        // For the row without a START section only the false result is checked, not the name.
        if (c.found) {
            EXPECT_EQ(found, c.found);
        }
    }
}

TEST_F(EnvTest, SectionListsBeyond16KbFindNothing)
{
    // The numbered names alone come to 24,390 characters: 700 times 32 fixed ones plus 1,990
    // digits. START stands first in the file and is still not found, so a list that is too long
    // counts as empty rather than being cut short.
    std::string sections = "[START]\n";
    for (int i = 0; i < 700; ++i)
        sections += "[SECTION_NUMBER_" + std::to_string(i) + "_WITH_A_LONG_NAME]\n";
    WriteFile("C:\\pkg\\data\\zninst.zni", sections);
    WriteData("");
    ASSERT_TRUE(Initialize());
    std::string found;
    EXPECT_FALSE(Env().ConfigureProfile().FindPlatformSection("START", found));
    EXPECT_FALSE(Env().ConfigureProfile().HasSection("START"));
}

}  // namespace
