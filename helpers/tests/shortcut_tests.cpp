// MyCreateShortCut of the installer library: desktop entries from the
// installer's shortcut records.
#include "sample_package.h"

#include <sstream>

using namespace sample_package;

namespace {

// The tests write their input values under this key and read Shortcut_Path, the path of the file
// made, back from it.
const std::string kShortcut = std::string(kInstalling) + "\\Shortcut\\MANUAL";

class ShortcutTest : public SamplePackageTest {
protected:
    void SetText(const char* name, const std::string& text)
    {
        CRegistry::SetValue(kShortcut.c_str(), name, text.c_str(), HKEY_LOCAL_MACHINE);
    }
    // Values set earlier in a test stay in the record, so a second call sees them unless the test
    // overwrites them.
    int32_t Create() { return bridge_->MyCreateShortCut(0, kInstalling, kShortcut); }

    // The keys of the file's one group; an empty map when the file does not
    // start with that group or a line is not "key=value".
    static std::map<std::string, std::string> DesktopKeys(const std::string& windowsPath)
    {
        // A file that does not exist also fails the first getline and gives the empty map; at() on
        // that map then throws, which fails the test.
        std::ifstream in(HostPath(windowsPath));
        std::string line;
        if (!std::getline(in, line) || line != "[Desktop Entry]")
            return {};
        std::map<std::string, std::string> keys;
        while (std::getline(in, line)) {
            const size_t equals = line.find('=');
            if (equals == std::string::npos)
                return {};
            keys[line.substr(0, equals)] = line.substr(equals + 1);
        }
        return keys;
    }
};

TEST_F(ShortcutTest, AStartMenuShortcutStartsItsProgramWithItsArguments)
{
    WriteScript("C:\\Program Files\\Korvane\\KV-100\\Tool.exe", "#!/bin/sh\n");
    SetText("Name", "KV-100 Tool");
    SetText("Target", "\"C:\\Program Files\\Korvane\\KV-100\\Tool.exe\"");
    // The quotes keep "full 100%" together as one argument. In Exec each argument is quoted on its
    // own and the percent sign is doubled, because a single one starts a field code in a desktop
    // entry.
    SetText("Argument", "/mode \"full 100%\"");
    SetText("Start_in", "C:\\Program Files\\Korvane\\KV-100");
    SetText("Folder_Name", "Korvane\\KV-100");
    SetText("Icon_Description", "Printer tool");

    ASSERT_EQ(Create(), 1);
    // With no Group value the file goes to the Start Menu: each level of Folder_Name becomes a
    // folder under Programs, and Name becomes the file name.
    const std::string path =
        "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Korvane\\KV-100\\KV-100 Tool.desktop";
    EXPECT_EQ(ReadText(kShortcut, "Shortcut_Path"), path);
    const auto keys = DesktopKeys(path);
    const std::string program = HostPath("C:\\Program Files\\Korvane\\KV-100\\Tool.exe");
    EXPECT_EQ(keys.at("Type"), "Application");
    EXPECT_EQ(keys.at("Name"), "KV-100 Tool");
    EXPECT_EQ(keys.at("Comment"), "Printer tool");
    EXPECT_EQ(keys.at("Exec"), "\"" + program + "\" \"/mode\" \"full 100%%\"");
    EXPECT_EQ(keys.at("Path"), HostPath("C:\\Program Files\\Korvane\\KV-100"));
}

TEST_F(ShortcutTest, DesktopGroupAndWebAddressesAndDocuments)
{
    SetText("Name", "Korvane Online");
    SetText("Target", "www.korvane.example");
    // Group 1 selects the public desktop. It stays set for the second shortcut below, which is
    // therefore expected there too.
    CRegistry::SetValue(kShortcut.c_str(), "Group", 1u, HKEY_LOCAL_MACHINE);
    ASSERT_EQ(Create(), 1);
    const std::string link = "C:\\Users\\Public\\Desktop\\Korvane Online.desktop";
    EXPECT_EQ(ReadText(kShortcut, "Shortcut_Path"), link);
    EXPECT_EQ(DesktopKeys(link).at("Type"), "Link");
    EXPECT_EQ(DesktopKeys(link).at("URL"), "http://www.korvane.example");

    WriteScript("C:\\Program Files\\Korvane\\Manual.pdf", "%PDF");
    // WriteScript makes its files executable (0755); without the execute bits the PDF stands as a
    // plain document, expected to be opened through xdg-open.
    chmod(HostPath("C:\\Program Files\\Korvane\\Manual.pdf").c_str(), 0644);
    SetText("Name", "Manual");
    SetText("Target", "C:\\Program Files\\Korvane\\Manual.pdf");
    ASSERT_EQ(Create(), 1);
    EXPECT_EQ(DesktopKeys("C:\\Users\\Public\\Desktop\\Manual.desktop").at("Exec"),
              "\"xdg-open\" \"" + HostPath("C:\\Program Files\\Korvane\\Manual.pdf") + "\"");
}

TEST_F(ShortcutTest, NamesAndGroupsStayInsideTheStartMenu)
{
    SetText("Name", "..\\..\\evil");
    SetText("Target", "C:\\Program Files\\Korvane\\Tool.exe");
    SetText("Folder_Name", "..\\..\\..\\Windows");
    // The target is never written in this test, so a program that does not exist does not stop the
    // shortcut.
    ASSERT_EQ(Create(), 1);
    // Each ".." level of the folder becomes "_", while in the name the backslashes do:
    // "..\..\evil" turns into ".._.._evil", a single file name that cannot climb.
    EXPECT_EQ(ReadText(kShortcut, "Shortcut_Path"),
              "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\_\\_\\_\\Windows\\.._.._evil.desktop");
}

TEST_F(ShortcutTest, ARecordWithoutNameOrTargetCreatesNothing)
{
    SetText("Target", "C:\\Program Files\\Korvane\\Tool.exe");
    EXPECT_EQ(Create(), 0);
    SetText("Name", "Tool");
    // The name is present now, so the network path alone makes this call return 0.
    SetText("Target", "\\\\server\\share\\Tool.exe");
    EXPECT_EQ(Create(), 0);
    EXPECT_EQ(ReadText(kShortcut, "Shortcut_Path"), "<missing>");
}

// The shortcut enters the run's history before its file is made, so a run
// killed in between leaves nothing a removal does not find; a shortcut its
// record keeps (Delete = 0) is not entered.
TEST_F(ShortcutTest, AShortcutIsJournaledBeforeItIsMadeUnlessItIsKept)
{
    const std::string history = std::string(kInstalling) + "\\InstHistory";
    SetText("Name", "Manual");
    SetText("Target", "https://example.invalid/manual");
    SetText("Folder_Name", "Korvane");
    ASSERT_EQ(Create(), 1);
    // The first call ran without a Delete value, so a record that lacks one is entered in the
    // history.
    EXPECT_EQ(ReadText(history, "Shortcut0"), ReadText(kShortcut, "Shortcut_Path"));

    CRegistry::SetValue(kShortcut.c_str(), "Delete", 0u, HKEY_LOCAL_MACHINE);
    SetText("Name", "Kept Manual");
    ASSERT_EQ(Create(), 1);
    uint32_t count = 0;
    CRegistry::GetValue(history.c_str(), "NumOfShortcuts", &count, HKEY_LOCAL_MACHINE, 0);
    // One entry from the first call and none from the second.
    EXPECT_EQ(count, 1u);
}

}  // namespace
