/*
 * Exercises CRegistry against the machine layer's registry, with a fresh store per test. Values
 * are written through CRegistry or the MachineReg calls, then read back through either, so that
 * stored types and sizes can be checked too. Results are system error numbers: 0 success, 2 not
 * found, 5 access denied, 8 out of memory, 50 not supported, 87 invalid parameter, 122 buffer too
 * small, 234 more data. Deletion, copying and failed allocations follow the value tests.
 */
#include "registry/registry.h"

#include "machine/testing/allocation_failure.h"
#include "machine_root_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <array>
#include <string>

namespace {

constexpr const char* kKey = "Software\\Korvane\\Test";
// The size argument that skips the check, for buffers of 4096 bytes.
constexpr uint32_t kUnchecked = 0xFFFFFFFF;

using ValueTest = MachineRootTest;

TEST_F(ValueTest, TextIsStoredWithoutItsTerminatingZero)
{
    ASSERT_EQ(CRegistry::SetValue(kKey, "Dest_Dir", "C:\\Program Files\\Korvane", HKEY_LOCAL_MACHINE), 0u);
    MKEY key = nullptr;
    ASSERT_EQ(MachineRegOpenKey(HKEY_LOCAL_MACHINE, kKey, &key), 0u);
    uint32_t type = 0, size = 0;
    // A null data pointer asks for the type and size alone. The text has 24 characters, so a
    // stored size of 25 would mean the zero was written too.
    EXPECT_EQ(MachineRegQueryValue(key, "Dest_Dir", &type, nullptr, &size), 0u);
    MachineRegCloseKey(key);
    EXPECT_EQ(type, MREG_SZ);
    EXPECT_EQ(size, std::strlen("C:\\Program Files\\Korvane"));
}

TEST_F(ValueTest, TextReadAgainstTheSizeArgument)
{
    const std::string text = "0123456789";  // stored as 10 bytes
    ASSERT_EQ(CRegistry::SetValue(kKey, "Name", text.c_str(), HKEY_LOCAL_MACHINE), 0u);
    struct Case {
        uint32_t size;
        uint32_t expected;
    };
    // A read needs the stored size plus one, here 10 + 1 = 11. Zero is a real size that fails, not
    // a request to skip the check; kUnchecked does that.
    const Case cases[] = {
        {kUnchecked, 0},
        {11, 0},    // the text and its terminating zero
        {10, 122},  // the stored size leaves no room for the zero
        {9, 122},   // one byte smaller than the stored size
        {0, 122},
    };
    for (const Case& c : cases) {
        char buffer[4096];
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(CRegistry::GetValue(kKey, "Name", buffer, HKEY_LOCAL_MACHINE, c.size), c.expected)
            << "size " << c.size;
        if (c.expected == 0)
            EXPECT_STREQ(buffer, text.c_str());
        else
            EXPECT_EQ(buffer[0], '#') << "a refused read leaves the buffer alone";
    }
}

TEST_F(ValueTest, TextThatFillsTheWorkBufferIsMoreData)
{
    // 4095 characters and the zero make exactly 4096 bytes, the longest text that can be read. One
    // more character can still be stored, but reading it gives 234.
    const std::string longest(4095, 'a');
    const std::string tooLong(4096, 'b');
    ASSERT_EQ(CRegistry::SetValue(kKey, "Longest", longest.c_str(), HKEY_LOCAL_MACHINE), 0u);
    ASSERT_EQ(CRegistry::SetValue(kKey, "TooLong", tooLong.c_str(), HKEY_LOCAL_MACHINE), 0u);
    std::string buffer(4096, '\0');
    EXPECT_EQ(CRegistry::GetValue(kKey, "Longest", buffer.data(), HKEY_LOCAL_MACHINE, kUnchecked), 0u);
    // c_str() ends the comparison at the first zero; the whole 4096-character string would also
    // count its last zero and differ from the 4095 characters expected.
    EXPECT_EQ(buffer.c_str(), longest);
    EXPECT_EQ(CRegistry::GetValue(kKey, "TooLong", buffer.data(), HKEY_LOCAL_MACHINE, kUnchecked), 234u);

    // The string form reads the same texts and keeps its text on failure.
    std::string text = "kept";
    EXPECT_EQ(CRegistry::GetValue(kKey, "TooLong", text, HKEY_LOCAL_MACHINE), 234u);
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(CRegistry::GetValue(kKey, "Missing", text, HKEY_LOCAL_MACHINE), 2u);
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(CRegistry::GetValue(kKey, "Longest", text, HKEY_LOCAL_MACHINE), 0u);
    EXPECT_EQ(text, longest);
}

TEST_F(ValueTest, NumbersRoundTripAndTypesAreChecked)
{
    ASSERT_EQ(CRegistry::SetValue(kKey, "Setup_Type", 0xDEADBEEFu, HKEY_LOCAL_MACHINE), 0u);
    ASSERT_EQ(CRegistry::SetValue(kKey, "Text", "12", HKEY_LOCAL_MACHINE), 0u);
    EXPECT_EQ(Number(HKEY_LOCAL_MACHINE, kKey, "Setup_Type"), 0xDEADBEEFu);

    char buffer[4096];
    uint32_t number = 0;
    // The stored type must match in both directions: the number is not rendered as text, and the
    // text "12" is not parsed as 12. A mismatch gives 87, a missing value 2.
    EXPECT_EQ(CRegistry::GetValue(kKey, "Setup_Type", buffer, HKEY_LOCAL_MACHINE, kUnchecked), 87u);
    EXPECT_EQ(CRegistry::GetValue(kKey, "Text", &number, HKEY_LOCAL_MACHINE, 0), 87u);
}

TEST_F(ValueTest, MissingKeysAndValues)
{
    ASSERT_EQ(CRegistry::SetValue(kKey, "Present", 1u, HKEY_LOCAL_MACHINE), 0u);
    char buffer[4096];
    uint32_t number = 0;
    // A missing key and a missing value both give 2, so the result alone does not tell which one
    // was absent.
    EXPECT_EQ(CRegistry::GetValue("Software\\Missing", "X", buffer, HKEY_LOCAL_MACHINE, kUnchecked), 2u);
    EXPECT_EQ(CRegistry::GetValue(kKey, "Missing", &number, HKEY_LOCAL_MACHINE, 0), 2u);
    EXPECT_EQ(CRegistry::DeleteValue(kKey, "Missing", HKEY_LOCAL_MACHINE), 2u);
    EXPECT_EQ(CRegistry::DeleteValue(kKey, "Present", HKEY_LOCAL_MACHINE), 0u);
    EXPECT_EQ(CRegistry::GetValue(kKey, "Present", &number, HKEY_LOCAL_MACHINE, 0), 2u);
}

TEST_F(ValueTest, MissingOrEmptyArgumentsAre87)
{
    char buffer[4096];
    uint32_t number = 0;
    const HKEY hklm = HKEY_LOCAL_MACHINE;
    // The calls run before the first check, and a failure names the zero-based position here: case
    // 3 is the null text buffer. Its cast selects the text form, since a bare nullptr fits both
    // the text and the number pointer.
    const uint32_t results[] = {
        CRegistry::GetValue(nullptr, "N", buffer, hklm, kUnchecked),
        CRegistry::GetValue("", "N", buffer, hklm, kUnchecked),
        CRegistry::GetValue(kKey, "", buffer, hklm, kUnchecked),
        CRegistry::GetValue(kKey, "N", static_cast<char*>(nullptr), hklm, kUnchecked),
        CRegistry::GetValue(kKey, nullptr, &number, hklm, 0),
        CRegistry::SetValue(kKey, "", "text", hklm),
        CRegistry::SetValue(kKey, "N", static_cast<const char*>(nullptr), hklm),
        CRegistry::SetValue("", "N", 1u, hklm),
        CRegistry::DeleteValue(kKey, "", hklm),
        CRegistry::DeleteKey("", false, hklm),
        CRegistry::DeleteKey(nullptr, true, hklm),
        CRegistry::DeleteSubKey("", hklm),
        CRegistry::DeleteEmptyParent("", hklm),
        CRegistry::CopyKey("", "Software\\To", true, hklm, hklm),
        CRegistry::CopyKey(kKey, nullptr, true, hklm, hklm),
        CRegistry::SaveToFile("", "C:\\dump.reg", hklm),
        CRegistry::LoadFromFile(""),
    };
    for (size_t i = 0; i < std::size(results); ++i)
        EXPECT_EQ(results[i], 87u) << "case " << i;
    // Two of the SetValue calls name kKey itself, one with an empty name and one with null text.
    // Its absence shows that arguments are checked before the key is created.
    EXPECT_FALSE(KeyExists(hklm, kKey)) << "nothing was created";
}

using DeleteTest = MachineRootTest;

TEST_F(DeleteTest, TreeAndItsEmptyAncestorsGoButTheFirstLevelStays)
{
    ASSERT_EQ(CRegistry::SetValue("Software\\A\\B\\C", "V", 1u, HKEY_LOCAL_MACHINE), 0u);
    ASSERT_EQ(CRegistry::SetValue("Software\\A\\B\\C\\D\\E", "V", "x", HKEY_LOCAL_MACHINE), 0u);
    // Removes C with D\E below it, then climbs: B is left empty and goes, then A. The climb ends
    // at Software although that is empty too, because a first-level key is kept.
    EXPECT_EQ(CRegistry::DeleteKey("Software\\A\\B\\C", false, HKEY_LOCAL_MACHINE), 0u);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, "Software\\A"));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, "Software"));
}

TEST_F(DeleteTest, AncestorHoldingAValueOrSiblingStays)
{
    ASSERT_EQ(CRegistry::SetValue("Software\\A", "Keep", 1u, HKEY_LOCAL_MACHINE), 0u);
    ASSERT_EQ(CRegistry::SetValue("Software\\A\\B\\C", "V", 1u, HKEY_LOCAL_MACHINE), 0u);
    ASSERT_EQ(CRegistry::SetValue("Software\\A\\S\\T", "V", 1u, HKEY_LOCAL_MACHINE), 0u);

    // S is empty once T is gone and is removed; A still holds the subkey B and the value Keep, so
    // the climb ends there.
    EXPECT_EQ(CRegistry::DeleteKey("Software\\A\\S\\T", false, HKEY_LOCAL_MACHINE), 0u);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, "Software\\A\\S"));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, "Software\\A\\B\\C"));

    EXPECT_EQ(CRegistry::DeleteKey("Software\\A\\B\\C", false, HKEY_LOCAL_MACHINE), 0u);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, "Software\\A\\B"));
    EXPECT_EQ(Number(HKEY_LOCAL_MACHINE, "Software\\A", "Keep"), 1u);
}

TEST_F(DeleteTest, OnlyThisKeyRefusesAKeyWithSubkeys)
{
    ASSERT_EQ(CRegistry::SetValue("Software\\P\\Child", "V", 1u, HKEY_LOCAL_MACHINE), 0u);
    // With the flag true nothing is removed recursively: a key with a subkey is refused with 5 and
    // the tree stays whole.
    EXPECT_EQ(CRegistry::DeleteKey("Software\\P", true, HKEY_LOCAL_MACHINE), 5u);
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, "Software\\P\\Child"));

    EXPECT_EQ(CRegistry::DeleteKey("Software\\P\\Child", true, HKEY_LOCAL_MACHINE), 0u);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, "Software\\P\\Child"));
    // P now has neither values nor subkeys, yet it stays, because climbing to empty ancestors
    // belongs to the false form.
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, "Software\\P")) << "parents stay";
    EXPECT_EQ(CRegistry::DeleteKey("Software\\Missing", true, HKEY_LOCAL_MACHINE), 2u);
    EXPECT_EQ(CRegistry::DeleteKey("Software\\Missing", false, HKEY_LOCAL_MACHINE), 2u);
}

TEST_F(DeleteTest, AccessListsAreNotSupported)
{
    ASSERT_EQ(CRegistry::SetValue(kKey, "V", 1u, HKEY_LOCAL_MACHINE), 0u);
    // An existing key gives 50 and a missing one 2, so the key is looked up before the lack of
    // support is reported.
    EXPECT_EQ(CRegistry::SetDaclPermission(kKey, HKEY_LOCAL_MACHINE), 50u);
    EXPECT_EQ(CRegistry::SetDaclPermission("Software\\Missing", HKEY_LOCAL_MACHINE), 2u);
}

// Builds one source tree under the current user: text, number and raw bytes at the top, values at
// two deeper levels, and one subkey holding raw bytes alone, which the copy should leave out.
class CopyTest : public MachineRootTest {
protected:
    void SetUp() override
    {
        MachineRootTest::SetUp();
        const HKEY hkcu = HKEY_CURRENT_USER;
        ASSERT_EQ(CRegistry::SetValue("Software\\From", "Text", "top", hkcu), 0u);
        ASSERT_EQ(CRegistry::SetValue("Software\\From", "Number", 7u, hkcu), 0u);
        ASSERT_EQ(CRegistry::SetValue("Software\\From\\Sub", "Inner", "deep", hkcu), 0u);
        ASSERT_EQ(CRegistry::SetValue("Software\\From\\Sub\\Leaf", "Count", 3u, hkcu), 0u);
        // A key with nothing but raw bytes, and raw bytes beside text.
        WriteBytes("Software\\From\\OnlyBytes", "Blob");
        WriteBytes("Software\\From", "Blob");
    }

    static void WriteBytes(const char* path, const char* name)
    {
        MKEY key = nullptr;
        ASSERT_EQ(MachineRegCreateKey(HKEY_CURRENT_USER, path, &key), 0u);
        const unsigned char bytes[] = {1, 2, 3};
        EXPECT_EQ(MachineRegSetValue(key, name, MREG_BINARY, bytes, sizeof bytes), 0u);
        MachineRegCloseKey(key);
    }

    static uint32_t ValueCount(HKEY root, const char* path)
    {
        MKEY key = nullptr;
        EXPECT_EQ(MachineRegOpenKey(root, path, &key), 0u) << path;
        uint32_t subkeys = 0, values = 0;
        MachineRegQueryInfoKey(key, &subkeys, &values, nullptr, nullptr, nullptr);
        MachineRegCloseKey(key);
        return values;
    }
};

TEST_F(CopyTest, WithoutSubkeysCopiesTheTopKeysTextAndNumbers)
{
    EXPECT_EQ(CRegistry::CopyKey("Software\\From", "Software\\To", false, HKEY_CURRENT_USER,
                                 HKEY_LOCAL_MACHINE), 0u);
    EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, "Software\\To", "Text"), "top");
    EXPECT_EQ(Number(HKEY_LOCAL_MACHINE, "Software\\To", "Number"), 7u);
    EXPECT_EQ(ValueCount(HKEY_LOCAL_MACHINE, "Software\\To"), 2u) << "raw bytes are skipped";
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, "Software\\To\\Sub"));
}

TEST_F(CopyTest, WithSubkeysCopiesTheTree)
{
    EXPECT_EQ(CRegistry::CopyKey("Software\\From", "Software\\To", true, HKEY_CURRENT_USER,
                                 HKEY_LOCAL_MACHINE), 0u);
    EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, "Software\\To\\Sub", "Inner"), "deep");
    // Leaf lies two levels below From, so its number arriving shows that the copy descends further
    // than the direct subkeys.
    EXPECT_EQ(Number(HKEY_LOCAL_MACHINE, "Software\\To\\Sub\\Leaf", "Count"), 3u);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, "Software\\To\\OnlyBytes"))
        << "a key without text or numbers creates no destination";
    EXPECT_EQ(CRegistry::CopyKey("Software\\Missing", "Software\\To", true, HKEY_CURRENT_USER,
                                 HKEY_LOCAL_MACHINE), 2u);
}

TEST_F(CopyTest, DefaultValueIsCopiedToo)
{
    MKEY key = nullptr;
    ASSERT_EQ(MachineRegOpenKey(HKEY_CURRENT_USER, "Software\\From", &key), 0u);
    // CRegistry refuses an empty value name with 87, so the default value is written and read with
    // the machine calls. The size 7 is the length of "default" without its zero, the form SetValue
    // stores.
    ASSERT_EQ(MachineRegSetValue(key, "", MREG_SZ, "default", 7), 0u);
    MachineRegCloseKey(key);

    EXPECT_EQ(CRegistry::CopyKey("Software\\From", "Software\\To", false, HKEY_CURRENT_USER,
                                 HKEY_CURRENT_USER), 0u);
    // Zero-filled because the stored text carries no terminating zero; the 7 bytes read are ended
    // by a zero already in place.
    char buffer[16] = {};
    uint32_t type = 0, size = sizeof buffer;
    ASSERT_EQ(MachineRegOpenKey(HKEY_CURRENT_USER, "Software\\To", &key), 0u);
    EXPECT_EQ(MachineRegQueryValue(key, "", &type, buffer, &size), 0u);
    MachineRegCloseKey(key);
    EXPECT_STREQ(buffer, "default");
}

using MemoryTest = MachineRootTest;

TEST_F(MemoryTest, RunningOutOfMemoryIsAnErrorNumberAndLosesNothing)
{
    const HKEY hklm = HKEY_LOCAL_MACHINE;
    // The value and its saved file must exist before allocation fails, so that the calls below
    // have something real to work on.
    ASSERT_EQ(CRegistry::SetValue(kKey, "Name", "kept", hklm), 0u);
    ASSERT_EQ(CRegistry::SaveToFile(kKey, "C:\\saved.reg", hklm), 0u);
    char buffer[4096];
    uint32_t number = 0;
    std::array<uint32_t, 8> results{};
    {
        AllocationFailure failure;  // nothing in this scope may allocate but the calls
        results = {
            CRegistry::GetValue(kKey, "Name", buffer, hklm, sizeof buffer),
            CRegistry::GetValue(kKey, "Name", &number, hklm, 0),
            CRegistry::SetValue(kKey, "Name", "lost", hklm),
            CRegistry::DeleteValue(kKey, "Name", hklm),
            CRegistry::DeleteKey("Software\\Korvane", false, hklm),
            CRegistry::CopyKey(kKey, "Software\\Copy", true, hklm, hklm),
            CRegistry::SaveToFile(kKey, "C:\\other.reg", hklm),
            CRegistry::LoadFromFile("C:\\saved.reg"),
        };
    }
    // Checked after the scope ends, since a failing EXPECT_EQ needs memory to build its message.
    for (uint32_t result : results)
        EXPECT_EQ(result, 8u);
    // The refused SetValue, DeleteValue and DeleteKey would each have changed or removed this
    // value; reading "kept" shows that none of them got halfway.
    EXPECT_EQ(Text(hklm, kKey, "Name"), "kept");
}

}  // namespace
