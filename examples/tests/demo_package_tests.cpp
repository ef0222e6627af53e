// The demo package is well-formed: every file loads, every name that one
// section gives for another resolves, every file a section copies or runs
// exists, and the installer environment builds from it in each of its
// languages. The package is a prepared copy with its generated payload
// (DEMO_PACKAGE_DIR); each test runs in a machine root of its own.
#include "env/install_env.h"
#include "log/log.h"
#include "machine/paths.h"
#include "machine/root.h"
#include "machine/testing/temp_root.h"
#include "profile/profile.h"
#include "profile/text.h"
#include "ui/ui_port.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The path is fixed when the tests are compiled. It may be relative, so WindowsPath makes it
// absolute before any profile is opened from it.
const fs::path kPackage = DEMO_PACKAGE_DIR;
// The abbreviations do double duty: they complete the string file names (EN gives Lang_EN.str) and
// they are what the environment must report after SetLanguage.
const char* const kLanguages[] = {"EN", "GR", "AB"};
// Every entry of kLanguages needs an id here, because the tests look it up with at(), which throws
// for an unknown key.
const std::map<std::string, uint16_t> kLanguageIds = {{"EN", 0x0409}, {"GR", 0x0407}, {"AB", 0x0401}};

// Page and object kinds, by the prefixes their section names contain.
const char* const kPageKinds[] = {"NORMAL.", "DEVICE_CONNECT.", "CUSTOM.", "COPYFILE.", "INSTALL.",
                                  "INSTALL1.", "TEST_PAGE.", "FINISH.", "SELECT_NET_PRINTER.",
                                  "SEARCH_AVI.", "SELECT_NET_PRINTER1.", "ADD_TCPIP_PORT.", "SET_IP.",
                                  "SET_PRINTER.", "SET_PRINTER1.", "SELECT_TYPE.", "LICENSE."};
// The dot belongs to each entry: LINE.1 has a kind, LINE_1 has none. Entries must be upper case,
// since HasKind raises the section name and not the kinds.
const char* const kObjectKinds[] = {"LINK.", "STATIC.", "BITMAP.", "BUTTON.", "LANG.", "EDIT.", "DEST_DIR.",
                                    "AVI.", "RESULTLIST.", "LINE.", "RECTANGLE.", "EDGE.", "GROUP_BOX.",
                                    "GRADIENTRECT."};
// Keys of a page that name a section of fixed control or object settings.
const char* const kPageSectionKeys[] = {"NORMAL_DESC", "ITEM_LIST", "PROGRESS_BAR", "COPY_FILE_NAME",
                                        "COPY_FILE_DESC", "FIXED_NEXT", "FIXED_CANCEL", "FIXED_END",
                                        "FIXED_RICHEDIT_LICENSE", "FIXED_RADIO_0", "FIXED_RADIO_1",
                                        "FIXED_CHECKBOX", "FIXED_CHECKBOX_ALL", "FIXED_CHECKBOX_TESTPRINT",
                                        "FIXED_STATIC_STATE", "FIXED_LIST_RESULT"};
// Each of these must name a DIALOGS section and open a page by CT_OPEN_DLG;
// StartSectionsOpenExistingPages holds them to that.
const char* const kStartSections[] = {"INSTALL_START_INFO", "REINST_START_INFO", "UNINST_START_INFO",
                                      "DELETEALL_START_INFO"};
// AllCommands reads these without their being named by any key, so each must have a key list in
// the configure or the command profile.
const char* const kEndSections[] = {"INST_END_CMD", "REINST_END_CMD", "UNINST_END_CMD"};

// N is deduced from the array, so a kind can be added to a list without a count to keep in step.
template <size_t N>
bool HasKind(std::string section, const char* const (&kinds)[N])
{
    // std::toupper is undefined for negative values other than EOF, which a plain char above 0x7F
    // can be; hence the cast to unsigned char first.
    for (char& c : section)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The kind may stand anywhere in the name, not just at its start: "main.normal.1" becomes
    // "MAIN.NORMAL.1" and matches "NORMAL.".
    for (const char* kind : kinds)
        if (section.find(kind) != std::string::npos)
            return true;
    return false;
}

// Profiles name their files in Windows form; the host's / is drive Z:.
std::string WindowsPath(const fs::path& hostPath)
{
    return machine::ToWindowsPath(fs::absolute(hostPath));
}

std::string Trimmed(std::string_view text)
{
    // The result owns its characters, so callers may pass a temporary, as Lines does with the
    // halves of an entry.
    return std::string(profile_text::TrimBlanks(text));
}

std::vector<std::string> Split(const std::string& text, char separator)
{
    // Blank parts are dropped, so "a, ,b" gives two parts and b moves up to index 1. Blank text
    // gives an empty vector, on which at(0) throws; a caller that takes the first part relies on
    // there being one.
    std::vector<std::string> parts;
    std::stringstream stream(text);
    for (std::string part; std::getline(stream, part, separator);)
        if (!Trimmed(part).empty())
            parts.push_back(Trimmed(part));
    return parts;
}

// One command as a command section line or a section's CMD_ keys give it.
struct Command {
    // The section that gave the command, kept for failure messages.
    std::string where;
    // Either the value of CMD_TYPE or the key of a command section line, such as CT_COPY_FILE.
    std::string type;
    // From CMD_ keys there are three entries, some possibly empty; from a command section line
    // there are just the fields that are not blank, possibly none.
    std::vector<std::string> parameters;
};

class DemoPackageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The machine root comes first, so that the log and the environment are created while this
        // test's own root is in place.
        root_.emplace();
        log_ = std::make_unique<CLog>();
        env_ = std::make_unique<CInstallEnv>(*log_, ui_);
        const std::string program = WindowsPath(kPackage / "setup");
        // A fatal failure here makes GoogleTest skip the test body, so no test reads profiles of
        // an environment that did not initialise. TearDown still runs.
        ASSERT_TRUE(env_->Initialize(program)) << program;
    }
    void TearDown() override
    {
        // Taken down in the reverse order of SetUp: the environment was built on the log, and both
        // were made inside the root.
        env_.reset();
        log_.reset();
        root_.reset();
    }

    // These accessors ask the environment anew at each call, so a test that switches language does
    // not have to hold a profile across SetLanguage.
    const CProfileFile& Data() const { return env_->DataProfile(); }
    const CProfileFile& Configure() const { return env_->ConfigureProfile(); }
    const CProfileFile& Commands() const { return env_->CommandProfile(); }
    // The platform's name as the package spells it: the suffix PlatformValue adds to a key, and
    // the word looked for in an item's UNSUPPORTED_OS list.
    const std::string& PlatformKey() const { return env_->Paths().osDefine; }

    static std::vector<std::string> Sections(const CProfileFile& profile)
    {
        // The names arrive as one string separated by blanks, so a section name containing a blank
        // would come apart into two here.
        std::string names;
        EXPECT_TRUE(profile.GetSectionList(names));
        return Split(names, ' ');
    }

    // The lines of a section as key and value, read as the installer reads
    // them: messages replaced, macros expanded.
    static std::vector<std::pair<std::string, std::string>> Lines(const CProfileFile& profile,
                                                                  const std::string& section)
    {
        std::vector<std::string> entries;
        // A failure is recorded but does not stop the test; the caller then goes on with whatever
        // entries were delivered.
        EXPECT_TRUE(profile.GetKeyList(section.c_str(), entries)) << "section " << section;
        std::vector<std::pair<std::string, std::string>> lines;
        for (const std::string& entry : entries) {
            // The first equals sign divides the entry, so "A = b=c" gives the key A and the value
            // "b=c".
            const size_t equals = entry.find('=');
            // A line without an equals sign is a bare name. Lists of pages, items or sections can
            // be written so, and the tests take the name from the key.
            if (equals == std::string::npos)
                lines.emplace_back(Trimmed(entry), "");
            else
                lines.emplace_back(Trimmed(entry.substr(0, equals)), Trimmed(entry.substr(equals + 1)));
        }
        return lines;
    }

    static std::string Value(const CProfileFile& profile, const std::string& section, const char* key)
    {
        // The result of GetString is not looked at: callers take an empty string to mean that the
        // key is missing or has no value, without telling the two apart.
        std::string value;
        profile.GetString(section.c_str(), key, value);
        return value;
    }

    // A key of a page: its own section first, then its BASE_ON section.
    std::string PageValue(const std::string& page, const std::string& key) const
    {
        // An empty value counts as missing and falls back to the base. The fallback goes one level
        // deep: a BASE_ON in the base section itself is not followed, unlike the chain of an
        // object in PagesNameExistingObjects.
        std::string value = Value(Configure(), page, key.c_str());
        const std::string base = Value(Configure(), page, "BASE_ON");
        if (value.empty() && !base.empty())
            value = Value(Configure(), base, key.c_str());
        return value;
    }

    // A key read for the platform key first, as the item model reads it.
    std::string PlatformValue(const std::string& section, const std::string& key) const
    {
        // The platform key is appended after a dot, so INF_FILE is first read as
        // INF_FILE.<platform key>. An empty specific value yields to the plain key.
        const std::string specific = Value(Data(), section, (key + "." + PlatformKey()).c_str());
        return specific.empty() ? Value(Data(), section, key.c_str()) : specific;
    }

    static bool Exists(const std::string& windowsPath)
    {
        // An empty value means that no file was named, and is reported as not existing without
        // being converted. A folder passes as well as a file.
        return !windowsPath.empty() && fs::exists(machine::ToHostPath(Trimmed(windowsPath)));
    }

    // Every command the package names: the lines of command sections (the
    // start sections' START_CMD, the end sections, those CT_COMMAND runs)
    // and the CMD_ keys of start sections, objects and fixed controls.
    std::vector<Command> AllCommands() const
    {
        // Commands are gathered in three steps: CMD_ keys from every configure section, then the
        // names of further command sections, then the lines of those sections. The second step
        // must come before the third, which reads what it collected.
        std::vector<Command> commands;
        // A set, so that a command section reached from several places is read once.
        std::set<std::string> commandSections(std::begin(kEndSections), std::end(kEndSections));
        for (const std::string& section : Sections(Configure())) {
            const std::string type = Value(Configure(), section, "CMD_TYPE");
            if (!type.empty()) {
                Command command{section, type, {}};
                // Empty parameters are kept here, so that each stays at its own position; checks
                // on these commands have to allow for empty ones.
                for (const char* key : {"CMD_PARAM1", "CMD_PARAM2", "CMD_PARAM3"})
                    command.parameters.push_back(Value(Configure(), section, key));
                commands.push_back(command);
            }
            if (const std::string start = Value(Configure(), section, "START_CMD"); !start.empty())
                commandSections.insert(start);
        }
        // This follows CT_COMMAND as given by CMD_ keys. A CT_COMMAND on a line of a command
        // section is added by the loop below and not opened in turn, but
        // CommandsNameExistingSections still checks that the section it names exists.
        for (const Command& command : std::vector<Command>(commands))
            if (command.type == "CT_COMMAND")
                for (const std::string& parameter : command.parameters)
                    if (!parameter.empty())
                        commandSections.insert(parameter);
        for (const std::string& section : commandSections) {
            // The configure profile wins when both files have the section. A name found in neither
            // is looked up in the command profile, where Lines expects a key list.
            const CProfileFile& profile = Configure().HasSection(section) ? Configure() : Commands();
            // In a command section the key is the command type and the value its parameters,
            // separated by commas.
            for (const auto& [type, value] : Lines(profile, section))
                commands.push_back({section, type, Split(value, ',')});
        }
        return commands;
    }

    // Members are destroyed from the last to the first, so the declaration order also keeps the
    // port and the log alive for as long as the environment.
    std::optional<TempRoot> root_;
    CNullUiPort ui_;
    std::unique_ptr<CLog> log_;
    std::unique_ptr<CInstallEnv> env_;
};

std::vector<std::string> MessageKeys(const fs::path& file)
{
    CProfile profile(WindowsPath(file).c_str(), WindowsPath(kPackage / "setup.dat").c_str());
    // The buffer starts as zeros, so if nothing is written to it the loop below finds an empty
    // first entry and returns no keys.
    std::vector<char> buffer(1 << 20);
    EXPECT_EQ(profile.GetAllKey("MESSAGES", buffer.data(), buffer.size(), false), 0u) << file;
    std::vector<std::string> keys;
    // Entries lie one after another, each ended by a zero byte, and an empty entry ends the list:
    // "A=1\0B=2\0\0" gives A and B. The step is the entry's length plus its zero byte.
    for (const char* entry = buffer.data(); *entry; entry += std::strlen(entry) + 1)
        keys.push_back(Trimmed(std::string_view(entry).substr(0, std::string_view(entry).find('='))));
    return keys;
}

}  // namespace

TEST(DemoPackageFiles, EveryProfileLoadsWithSections)
{
    const fs::path data = kPackage / "setup.dat";
    std::vector<fs::path> files = {data, kPackage / "data/zninst.zni", kPackage / "data/zninst.cmd"};
    for (const char* language : kLanguages)
        files.push_back(kPackage / "data/String" / ("Lang_" + std::string(language) + ".str"));
    for (const fs::path& file : files) {
        // Each file is opened on its own, without the environment, so a failure names the file
        // that does not load.
        CProfile profile(WindowsPath(file).c_str(), WindowsPath(data).c_str());
        EXPECT_TRUE(profile.IsLoaded()) << file;
        std::vector<char> names(1 << 16);
        // GetSectionName reports success as 0, unlike the bool calls used through the environment.
        EXPECT_EQ(profile.GetSectionName(names.data(), names.size(), true), 0u) << file;
    }
}

TEST(DemoPackageFiles, StringFilesHaveTheSameMessages)
{
    const std::vector<std::string> english = MessageKeys(kPackage / "data/String/Lang_EN.str");
    // Guards the comparison below, which would also hold if all the lists came back empty.
    EXPECT_GT(english.size(), 50u);
    // Vectors are compared, so the keys must agree in order and number, not just as a set.
    for (const char* language : {"GR", "AB"})
        EXPECT_EQ(MessageKeys(kPackage / "data/String" / ("Lang_" + std::string(language) + ".str")), english)
            << language;
}

TEST(DemoPackageFiles, PayloadHasAThousandFiles)
{
    size_t files = 0;
    // Folders count as 0 and regular files as 1. The iterator throws if the Payload folder is
    // missing, which also fails the test.
    for (const auto& entry : fs::recursive_directory_iterator(kPackage / "Payload"))
        files += entry.is_regular_file();
    EXPECT_GE(files, 1000u);
}

TEST_F(DemoPackageTest, EnvironmentInitialisesFromThePackage)
{
    EXPECT_EQ(env_->Version(), "1.0.3");
    EXPECT_EQ(env_->Model().manufacturer, "Korvane");
    EXPECT_EQ(env_->Model().programName, "Korvane LX-200 Series Installer");
    // With an empty platform key PlatformValue would look for names ending in a bare dot, and no
    // item could be matched against UNSUPPORTED_OS.
    EXPECT_FALSE(PlatformKey().empty());
    EXPECT_EQ(env_->Paths().destinationDir, "C:\\Program Files\\Korvane\\LX-200");
    for (const CProfileFile* profile : {&Data(), &Configure(), &Commands(), &env_->StringProfile()})
        EXPECT_TRUE(profile->IsLoaded());
}

// In every language, each message reference resolves and each macro is one
// the installer knows; only the installer classes keep their INF tokens.
TEST_F(DemoPackageTest, EveryReferenceResolvesInEveryLanguage)
{
    // Matches what is left over after replacement: upper-case names between two at signs or two
    // dollar signs. Names in lower case are not recognised as references.
    const std::regex unresolved(R"(@[A-Z0-9_]+@|\$[A-Z0-9_!]+\$)");
    const std::set<std::string> itemTokens = {"$INF$", "$SRC_INF$", "$DEST_INF$"};
    for (const char* language : kLanguages) {
        env_->SetLanguage(kLanguageIds.at(language), false);
        // Without this stop, a switch that did not take effect would check the previous language
        // again and pass.
        ASSERT_EQ(env_->Language().abbreviation, language);
        for (const CProfileFile* profile : {&Data(), &Configure(), &Commands()})
            for (const std::string& section : Sections(*profile))
                for (const auto& [key, value] : Lines(*profile, section))
                    for (std::sregex_iterator match(value.begin(), value.end(), unresolved), end; match != end;
                         ++match)
                        EXPECT_TRUE(itemTokens.count(match->str()))
                            << language << " [" << section << "] " << key << " = " << value;
    }
}

TEST_F(DemoPackageTest, StartSectionsOpenExistingPages)
{
    for (const char* start : kStartSections) {
        ASSERT_TRUE(Configure().HasSection(start)) << start;
        const std::string dialogs = Value(Configure(), start, "DIALOGS");
        ASSERT_TRUE(Configure().HasSection(dialogs)) << start;
        // The page name is the key of each line; a value, if there is one, is not used.
        for (const auto& [page, unused] : Lines(Configure(), dialogs)) {
            EXPECT_TRUE(Configure().HasSection(page)) << dialogs << ": " << page;
            EXPECT_TRUE(HasKind(page, kPageKinds)) << dialogs << ": " << page;
        }
        EXPECT_EQ(Value(Configure(), start, "CMD_TYPE"), "CT_OPEN_DLG") << start;
    }
}

// Pages, their objects and fixed controls: every section named exists and
// has a kind; a page consults its own section, then its BASE_ON section.
TEST_F(DemoPackageTest, PagesNameExistingObjects)
{
    // Many commands may open the same page; the set has each one checked once. The page is a
    // command's first parameter, and at() throws if there is none.
    std::set<std::string> pages;
    for (const Command& command : AllCommands())
        if (command.type == "CT_OPEN_DLG")
            pages.insert(command.parameters.at(0));
    // A lower bound on what was gathered, so that the loop below cannot pass by having few or no
    // pages to look at.
    EXPECT_GE(pages.size(), 14u);
    for (const std::string& page : pages) {
        SCOPED_TRACE(page);
        const std::string base = Value(Configure(), page, "BASE_ON");
        EXPECT_TRUE(base.empty() || Configure().HasSection(base));
        DWORD count = 0;
        // Like PageValue, the count comes from the page and, failing that, from its BASE_ON
        // section.
        if (!Configure().GetNumber(page.c_str(), "NUM_OF_OBJ", count))
            Configure().GetNumber(base.c_str(), "NUM_OF_OBJ", count);
        // A count of 0 would skip the object loop and leave the page unchecked.
        EXPECT_GT(count, 0u);
        for (DWORD i = 0; i < count; ++i) {
            // Objects are numbered from 0 without gaps: a count of 3 requires OBJ_0, OBJ_1 and
            // OBJ_2, each in the page or its base.
            const std::string object = PageValue(page, "OBJ_" + std::to_string(i));
            EXPECT_TRUE(Configure().HasSection(object)) << "OBJ_" << i << " = " << object;
            EXPECT_TRUE(HasKind(object, kObjectKinds)) << object;
            // Follows BASE_ON through as many sections as there are. The loop ends at a section
            // without that key, so a chain must not lead back to itself.
            for (std::string section = object; !section.empty(); section = Value(Configure(), section, "BASE_ON"))
                EXPECT_TRUE(Configure().HasSection(section)) << section;
            // These keys are optional and read from the object alone, not from its bases. The
            // section named may lie in either profile.
            for (const char* key : {"FONT", "DATA_SECTION", "BROWSE_DLG"}) {
                const std::string named = Value(Configure(), object, key);
                EXPECT_TRUE(named.empty() || Configure().HasSection(named) || Data().HasSection(named))
                    << object << " " << key << " = " << named;
            }
        }
        for (const char* key : kPageSectionKeys) {
            const std::string named = PageValue(page, key);
            EXPECT_TRUE(named.empty() || Configure().HasSection(named)) << key << " = " << named;
        }
    }
}

// Each command names a page, command section, registry, copy or delete
// section that exists where the installer looks for it.
TEST_F(DemoPackageTest, CommandsNameExistingSections)
{
    const std::string uninstallEntry = Value(Data(), "PROGRAM_INFO", "OS_UNINST_REG_KEY");
    std::vector<Command> commands = AllCommands();
    // The uninstall entry is named by a data key and not by a command. Added as a CT_ADDREG it
    // goes through the same check as the other registry sections.
    commands.push_back({"PROGRAM_INFO", "CT_ADDREG", {uninstallEntry}});
    for (const Command& command : commands) {
        SCOPED_TRACE(command.where + ": " + command.type);
        // Parameter 0 is read just below, and a command section line with blank fields has none.
        ASSERT_FALSE(command.parameters.empty());
        const std::string& target = command.parameters[0];
        if (command.type == "CT_OPEN_DLG" || command.type == "CT_COMMAND") {
            // Every parameter can name a section here, and the unused CMD_PARAM slots are empty,
            // so empty ones pass.
            for (const std::string& each : command.parameters)
                EXPECT_TRUE(each.empty() || Configure().HasSection(each) || Commands().HasSection(each)) << each;
        } else if (command.type == "CT_ADDREG" || command.type == "CT_DELREG") {
            // Registry sections are looked for in the command profile alone, and must also say
            // which key they apply to.
            ASSERT_TRUE(Commands().HasSection(target)) << target;
            EXPECT_FALSE(Value(Commands(), target, "KEYNAME").empty()) << target;
        } else if (command.type == "CT_COPY_FILE" || command.type == "CT_DELETE_FILE") {
            ASSERT_TRUE(Commands().HasSection(target)) << target;
            // A delete section needs no more than to exist, as the files it names need not be
            // there yet; the sources of a copy must be.
            if (command.type == "CT_COPY_FILE") {
                for (const auto& [type, fields] : Lines(Commands(), target))
                    EXPECT_TRUE(Exists(Split(fields, ',').at(0))) << target << ": " << fields;
            }
        }
    }
}

// Items: each listed item exists; each item offered on this platform has
// a command that exists or an INF file whose class has an installer; the
// Windows XP item is not offered here.
TEST_F(DemoPackageTest, ItemsHaveTheirCommandsAndDrivers)
{
    std::map<std::string, std::string> installers;  // INF class -> installer
    // The map keeps one installer for each class; if two sections give the same class, the later
    // one replaces the earlier.
    for (const auto& [section, unused] : Lines(Data(), "ITEM_TYPE_INFO"))
        installers[Value(Data(), section, "CLASS")] = Value(Data(), section, "INSTALLER");
    for (const auto& [itemClass, installer] : installers)
        EXPECT_TRUE(Exists(installer)) << itemClass;

    std::set<std::string> notOffered;
    for (const auto& [item, unused] : Lines(Data(), "ITEM_INFO")) {
        SCOPED_TRACE(item);
        ASSERT_TRUE(Data().HasSection(item));
        EXPECT_FALSE(Value(Data(), item, "DISPLAY_NAME").empty());
        for (const std::string& copy : Split(Value(Data(), item, "COPY_FILE"), ','))
            EXPECT_TRUE(Commands().HasSection(copy)) << copy;
        const std::vector<std::string> unsupported = Split(Value(Data(), item, "UNSUPPORTED_OS"), ',');
        // An item not offered here has had its name and copy sections checked by now; its command
        // and INF file are not required.
        if (std::count(unsupported.begin(), unsupported.end(), PlatformKey())) {
            notOffered.insert(item);
            continue;
        }
        const std::string inf = PlatformValue(item, "INF_FILE");
        const std::string command = PlatformValue(item, "INST_CMD");
        if (!command.empty()) {
            EXPECT_TRUE(Exists(command)) << command;
            // access returns 0 when this process may execute the file, so a command that exists
            // but lacks its execute permission fails here.
            EXPECT_EQ(access(machine::ToHostPath(command).c_str(), X_OK), 0) << command;
        }
        if (!inf.empty()) {
            ASSERT_TRUE(Exists(inf)) << inf;
            CProfile infFile(inf.c_str(), nullptr);
            char infClass[260] = {};
            EXPECT_EQ(infFile.GetString("Version", "Class", infClass, sizeof infClass, false), 0u) << inf;
            // An item with a command of its own passes whatever its INF class; the class needs an
            // installer when the INF file is all the item has.
            EXPECT_TRUE(!command.empty() || installers.count(infClass)) << "class " << infClass;
        }
        // One of the two is needed, or the item would be offered with nothing to install it by.
        EXPECT_FALSE(inf.empty() && command.empty());
    }
    // The whole set is compared, so an item that is wrongly marked as unsupported here fails the
    // test too, instead of being passed over in silence.
    EXPECT_EQ(notOffered, std::set<std::string>{"ITEM.PORTMON_XP"});

    for (const auto& [shortcut, unused] : Lines(Data(), "SHORTCUT_INFO"))
        EXPECT_FALSE(Value(Commands(), shortcut, "NAME").empty()) << shortcut;
}

// The copy list of every language: each source exists (the program itself
// comes from the build) and each destination lies on drive C:.
TEST_F(DemoPackageTest, CopySourcesExistInEveryLanguage)
{
    // Copy sections come from the general list and from the items; the set joins them, so one
    // named in both is checked once for each language.
    std::set<std::string> sections;
    for (const auto& [section, unused] : Lines(Commands(), "COPY_FILE_INFO"))
        sections.insert(section);
    for (const auto& [item, unused] : Lines(Data(), "ITEM_INFO"))
        for (const std::string& copy : Split(Value(Data(), item, "COPY_FILE"), ','))
            sections.insert(copy);
    // The copied program is recognised by its exact path text, so a SOURCE written differently has
    // to exist as a file.
    const std::string program = env_->SourceDir() + "\\setup";
    for (const char* language : kLanguages) {
        env_->SetLanguage(kLanguageIds.at(language), false);
        for (const std::string& section : sections) {
            SCOPED_TRACE(std::string(language) + " " + section);
            // Read after SetLanguage, since messages and macros in the value may expand
            // differently in each language.
            const std::string source = Value(Commands(), section, "SOURCE");
            EXPECT_TRUE(source == program || Exists(source)) << source;
            EXPECT_EQ(Value(Commands(), section, "DESTINATION").rfind("C:\\", 0), 0u);
        }
    }
}
