/*
 * Checks how the setup program's switches are read, with one table row for each command line. A
 * loop parses the text of a row and compares the mode, the silent flag and the optional values
 * with what the row expects. A second test joins an argument vector into the single line the
 * parser takes and parses it back.
 */
#include "app/setup_switches.h"

#include <gtest/gtest.h>

namespace {

struct SwitchCase {
    const char* line;
    StartMode mode;
    bool silent;
    const char* destination;  // null: no /A
    int language;             // -1: no /L
    const char* port;         // null: no /P
};

// With two mode switches the last one wins: "/U /R" reinstalls, "/R /U" uninstalls. In "/A
// C:\KV-Setup" the value stops at the hyphen and "-Setup" is read as the switch S, so the row
// expects a silent run.
const SwitchCase kCases[] = {
    {"", kStartInstall, false, nullptr, -1, nullptr},
    {"/S", kStartInstall, true, nullptr, -1, nullptr},
    {"-s", kStartInstall, true, nullptr, -1, nullptr},
    {"/U /R", kStartReinstall, false, nullptr, -1, nullptr},
    {"/R /U", kStartUninstall, false, nullptr, -1, nullptr},
    {"/d /S", kStartDeleteAll, true, nullptr, -1, nullptr},
    {"/A \"C:\\Program Files\\KV\" /S", kStartInstall, true, "C:\\Program Files\\KV", -1, nullptr},
    // A hyphen ends the value; the rest is a switch of its own ("Tool" is none).
    {"/A C:\\KV-Tool", kStartInstall, false, "C:\\KV", -1, nullptr},
    {"/A C:\\KV-Setup", kStartInstall, true, "C:\\KV", -1, nullptr},
    {"/L 1041", kStartInstall, false, nullptr, 1041, nullptr},
    {"/L0x411", kStartInstall, false, nullptr, 0x411, nullptr},
    {"/L 0X40C /P LPT1:", kStartInstall, false, nullptr, 0x40C, "LPT1:"},
    {"/P 10.0.0.7 -u", kStartUninstall, false, nullptr, -1, "10.0.0.7"},
    {"/X /Q", kStartInstall, false, nullptr, -1, nullptr},
    {"setup /S", kStartInstall, true, nullptr, -1, nullptr},
};

TEST(SetupSwitches, TheCommandLineTable)
{
    for (const SwitchCase& c : kCases) {
        SCOPED_TRACE(c.line);
        const SetupSwitches s = ParseSetupSwitches(c.line);
        EXPECT_EQ(s.requestedMode, c.mode);
        EXPECT_EQ(s.silent, c.silent);
        EXPECT_EQ(s.hasDestination, c.destination != nullptr);
        if (c.destination) {
            EXPECT_EQ(s.destination, c.destination);
        }
        EXPECT_EQ(s.hasLanguage, c.language >= 0);
        if (c.language >= 0) {
            EXPECT_EQ(s.languageId, c.language);
        }
        EXPECT_EQ(s.hasPort, c.port != nullptr);
        if (c.port) {
            EXPECT_EQ(s.port, c.port);
        }
    }
}

TEST(SetupSwitches, ArgumentsJoinIntoOneLine)
{
    const char* argv[] = {"setup", "/S", "/A", "C:\\My Dir"};
    // The program's name is dropped, and no quotes are put around the argument with a space. The
    // parser still takes the folder whole, because a space alone does not end a value.
    EXPECT_EQ(JoinArguments(4, argv), "/S /A C:\\My Dir");
    EXPECT_EQ(ParseSetupSwitches(JoinArguments(4, argv)).destination, "C:\\My Dir");
}

}  // namespace
