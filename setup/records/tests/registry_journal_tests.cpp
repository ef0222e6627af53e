// Registry writes journaled with what they replace, and undone.
#include "records_fixture.h"

#include "machine/reg_key.h"
#include "records/registry_journal.h"
#include "records/replaced_entry.h"

namespace {

using RegistryJournalTest = RecordsTest;

constexpr const char* kKey = "Software\\Vendor\\Settings";

struct RawValue {
    uint32_t type = 0;
    std::string data;
    bool operator==(const RawValue&) const = default;
};

void WriteRaw(HKEY root, const std::string& key, const char* name, const RawValue& value)
{
    machine::RegKey opened;
    ASSERT_EQ(opened.Create(root, key.c_str()), 0u);
    ASSERT_EQ(MachineRegSetValue(opened.get(), name, value.type, value.data.data(),
                                 static_cast<uint32_t>(value.data.size())),
              0u);
}

std::optional<RawValue> ReadRaw(HKEY root, const std::string& key, const char* name)
{
    machine::RegKey opened;
    RawValue value;
    uint32_t size = 0;
    if (opened.Open(root, key.c_str()) != 0 ||
        MachineRegQueryValue(opened.get(), name, &value.type, nullptr, &size) != 0)
        return std::nullopt;
    value.data.resize(size);
    MachineRegQueryValue(opened.get(), name, &value.type, value.data.data(), &size);
    return value;
}

// A write made the way CT_ADDREG makes it: the entries first.
void JournaledWrite(const CHistoryJournal& journal, HKEY root, const std::string& key, const char* name,
                    const char* text)
{
    ASSERT_TRUE(JournalKeyCreation(journal, root, key));
    ASSERT_TRUE(JournalValueWrite(journal, root, key, name));
    ASSERT_EQ(CRegistry::SetValue(key.c_str(), name, text, root), 0u);
}

// Whatever a value held before, in whatever root, it comes back whole; the
// values and keys the run made go, the ones that were there stay.
TEST_F(RegistryJournalTest, UndoPutsBackWhatWasWrittenOverAndRemovesWhatWasNew)
{
    struct Case {
        HKEY root;
        const char* name;
        RawValue before;
    };
    const Case cases[] = {
        {HKEY_LOCAL_MACHINE, "Text", {MREG_SZ, "theirs"}},
        {HKEY_CURRENT_USER, "Binary", {MREG_BINARY, std::string("\0\1|\xff\0", 5)}},
        {HKEY_LOCAL_MACHINE, "Number", {MREG_DWORD, std::string("\x2a\0\0\0", 4)}},
        {HKEY_LOCAL_MACHINE, "Long", {MREG_BINARY, std::string(6000, '\x5a')}},
        {HKEY_LOCAL_MACHINE, "Empty", {MREG_SZ, ""}},
        {HKEY_LOCAL_MACHINE, "Pipe|Name", {MREG_EXPAND_SZ, "%TEMP%|x"}},
    };
    for (const Case& c : cases)
        WriteRaw(c.root, kKey, c.name, c.before);
    WriteRaw(HKEY_LOCAL_MACHINE, kKey, "Untouched", {MREG_SZ, "stays"});

    for (const Case& c : cases)
        JournaledWrite(Journal(), c.root, kKey, c.name, "ours");
    JournaledWrite(Journal(), HKEY_LOCAL_MACHINE, kKey, "New", "ours");
    JournaledWrite(Journal(), HKEY_LOCAL_MACHINE, std::string(kKey) + "\\Made\\Deeper", "New", "ours");
    // Written twice in the run: the first entry keeps what was there.
    for (const Case& c : cases)
        JournaledWrite(Journal(), c.root, kKey, c.name, "ours again");
    EXPECT_EQ(Number(kInstallingHistory, "NumOfReplacedValues"), std::size(cases));

    ASSERT_TRUE(Journal().UndoHistory(kInstallingHistory));
    for (const Case& c : cases)
        EXPECT_EQ(ReadRaw(c.root, kKey, c.name), c.before) << c.name;
    EXPECT_EQ(Text(kKey, "Untouched"), "stays");
    EXPECT_FALSE(ValueExists(kKey, "New"));
    EXPECT_FALSE(KeyExists(std::string(kKey) + "\\Made"));
    EXPECT_TRUE(KeyExists(kKey));
}

// A repair writes over the product's own value: the removal still puts
// back what was there before the product.
TEST_F(RegistryJournalTest, ARepairKeepsTheValueOfBeforeTheProduct)
{
    SetText(kKey, "Shared", "theirs");
    JournaledWrite(Journal(), HKEY_LOCAL_MACHINE, kKey, "Shared", "version 1");
    JournaledWrite(Journal(), HKEY_LOCAL_MACHINE, kKey, "Own", "version 1");
    Journal().MergeHistory(kInstallingHistory, kInstalledHistory);
    JournaledWrite(Journal(), HKEY_LOCAL_MACHINE, kKey, "Shared", "version 2");
    JournaledWrite(Journal(), HKEY_LOCAL_MACHINE, kKey, "Own", "version 2");
    Journal().MergeHistory(kInstallingHistory, kInstalledHistory);

    ASSERT_TRUE(Journal().UndoHistory(kInstalledHistory));
    EXPECT_EQ(Text(kKey, "Shared"), "theirs");
    EXPECT_FALSE(ValueExists(kKey, "Own"));
    EXPECT_TRUE(ExistedBeforeProduct(Journal(), HKEY_LOCAL_MACHINE, kKey, "shared"));
    EXPECT_TRUE(ExistedBeforeProduct(Journal(), HKEY_LOCAL_MACHINE, kKey, {}));
    EXPECT_FALSE(ExistedBeforeProduct(Journal(), HKEY_LOCAL_MACHINE, kKey, "Own"));
    EXPECT_FALSE(ExistedBeforeProduct(Journal(), HKEY_LOCAL_MACHINE, "Software\\Vendor", {}));
}

// Entries another program damaged are passed over; the rest is undone.
TEST_F(RegistryJournalTest, MalformedReplacementsAreSkipped)
{
    SetText(kKey, "Kept", "ours");
    for (const char* text : {"", "1|", "x|00|HKEY_LOCAL_MACHINE\\Software\\Vendor\\Settings\\Kept",
                             "1|0|HKEY_LOCAL_MACHINE\\Software\\Vendor\\Settings\\Kept",
                             "1|zz|HKEY_LOCAL_MACHINE\\Software\\Vendor\\Settings\\Kept",
                             "1|41|NO_SUCH_ROOT\\Software\\Vendor\\Settings\\Kept", "1|41|Kept"})
        ASSERT_TRUE(Journal().AddHistoryEntry(text, HistoryKind::ReplacedValue));
    for (const char* text : {"", "C:\\Kv\\a.txt", "C:\\Kv\\a.txt|", "|C:\\Windows\\b|d", "C:\\a||d"})
        ASSERT_TRUE(Journal().AddHistoryEntry(text, HistoryKind::ReplacedFile));
    InstallFile("C:\\Kv\\mine.txt");

    ASSERT_TRUE(Journal().UndoHistory(kInstallingHistory));
    EXPECT_EQ(Text(kKey, "Kept"), "ours");
    EXPECT_FALSE(Exists("C:\\Kv\\mine.txt"));
}

// A journal written before replacements were recorded has none of their
// lists: it is undone as it always was.
TEST_F(RegistryJournalTest, AJournalWithoutReplacementListsIsUndone)
{
    InstallValue(HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE", kKey, "Old");
    InstallFile("C:\\Kv\\old.txt");
    ASSERT_TRUE(Journal().UndoHistory(kInstallingHistory));
    EXPECT_FALSE(ValueExists(kKey, "Old"));
    EXPECT_FALSE(Exists("C:\\Kv\\old.txt"));
}

}  // namespace
