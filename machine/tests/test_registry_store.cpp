/*
 * Exercises the registry's C interface against a store kept in the SQLite file registry.db under a
 * fresh TempRoot. The helpers write values and list names through that interface, while some tests
 * go around it: they put other content in the store file, start separate writer programs or change
 * the tables over a second SQLite connection. Together they pin down error numbers, buffer sizes
 * and name order, and what transactions and remembered paths may leave behind. The root has to
 * exist before the first registry call, and a prepared store file must be in place by then too.
 */
#include "machine/errors.h"
#include "machine/reg_key.h"
#include "machine/registry_transaction.h"
#include "machine/root.h"
#include "machine/testing/temp_root.h"

#include <chrono>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using machine::RegKey;

namespace {

// The size counts the characters without a terminating NUL, so the stored data has none either.
uint32_t SetText(MKEY key, const char* name, const std::string& text)
{
    return MachineRegSetValue(key, name, MREG_SZ, text.data(), static_cast<uint32_t>(text.size()));
}

uint32_t SetDword(MKEY key, const char* name, uint32_t value)
{
    return MachineRegSetValue(key, name, MREG_DWORD, &value, sizeof value);
}

// Counts the index up until a call fails. An error therefore ends the list just as kNoMoreItems
// does, and a key that cannot be read looks like an empty one.
std::vector<std::string> SubkeyNames(MKEY key)
{
    std::vector<std::string> names;
    char name[260];
    for (uint32_t i = 0;; ++i) {
        // The call replaces the size with the length of the name, so the full room is given again
        // in each round.
        uint32_t size = sizeof name;
        if (MachineRegEnumKey(key, i, name, &size) != 0)
            return names;
        names.emplace_back(name, size);
    }
}

std::vector<std::string> ValueNames(MKEY key)
{
    std::vector<std::string> names;
    char name[260];
    for (uint32_t i = 0;; ++i) {
        uint32_t size = sizeof name;
        if (MachineRegEnumValue(key, i, name, &size, nullptr, nullptr, nullptr) != 0)
            return names;
        names.emplace_back(name, size);
    }
}

// Read in binary mode, so that comparing two results compares the exact bytes. A file that cannot
// be opened gives an empty string.
std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

TEST(RegistryStore, KeysAndValuesKeepTheirOrderAndIgnoreCase)
{
    TempRoot root;
    RegKey key;
    ASSERT_EQ(key.Create(MKEY_LOCAL_MACHINE, "SOFTWARE\\Korvane\\Setup"), 0u);
    RegKey child;
    // Creating a key that exists opens it: ALPHA finds Alpha, adds nothing and leaves the first
    // spelling. The names come back sorted, not in the order they were made.
    for (const char* name : {"beta", "Alpha", "gamma", "ALPHA"})
        ASSERT_EQ(child.Create(key.get(), name), 0u);
    EXPECT_EQ(SubkeyNames(key.get()), (std::vector<std::string>{"Alpha", "beta", "gamma"}));

    ASSERT_EQ(SetText(key.get(), "Zed", "1"), 0u);
    ASSERT_EQ(SetDword(key.get(), "Count", 3), 0u);
    ASSERT_EQ(SetText(key.get(), "zed", "2"), 0u);  // an update keeps the value's place
    EXPECT_EQ(ValueNames(key.get()), (std::vector<std::string>{"Zed", "Count"}));

    RegKey again;
    ASSERT_EQ(again.Open(MKEY_LOCAL_MACHINE, "software\\KORVANE\\setup"), 0u);
    uint32_t type = 0, value = 0, size = sizeof value;
    ASSERT_EQ(MachineRegQueryValue(again.get(), "COUNT", &type, &value, &size), 0u);
    EXPECT_EQ(type, MREG_DWORD);
    EXPECT_EQ(value, 3u);
    // Each root has a tree of its own, so the path made below the local machine is not found below
    // the current user.
    EXPECT_EQ(again.Open(MKEY_CURRENT_USER, "software\\KORVANE\\setup"), machine::kFileNotFound);
}

TEST(RegistryStore, BuffersFollowTheRegistryRules)
{
    TempRoot root;
    RegKey key;
    ASSERT_EQ(key.Create(MKEY_CURRENT_USER, "Test"), 0u);
    ASSERT_EQ(SetText(key.get(), "Text", "hello"), 0u);

    uint32_t size = 0;
    // With no buffer the call reports the size alone and succeeds.
    ASSERT_EQ(MachineRegQueryValue(key.get(), "Text", nullptr, nullptr, &size), 0u);
    EXPECT_EQ(size, 5u);  // stored without a terminating NUL
    char small[3];
    size = sizeof small;
    // Three bytes of room for five of data: the call fails, but the size still tells the caller
    // how much to provide.
    EXPECT_EQ(MachineRegQueryValue(key.get(), "Text", nullptr, small, &size), machine::kMoreData);
    EXPECT_EQ(size, 5u);
    char big[16];
    // The filler shows who ends the string. The data has five bytes and no NUL, so EXPECT_STREQ
    // holds only if the query adds one where the buffer has room.
    std::memset(big, 'x', sizeof big);
    size = sizeof big;
    ASSERT_EQ(MachineRegQueryValue(key.get(), "Text", nullptr, big, &size), 0u);
    EXPECT_STREQ(big, "hello");
    EXPECT_EQ(MachineRegQueryValue(key.get(), "Missing", nullptr, big, &size), machine::kFileNotFound);
    EXPECT_EQ(MachineRegDeleteValue(key.get(), "Missing"), machine::kFileNotFound);
    char name[2];
    uint32_t nameSize = sizeof name;
    EXPECT_EQ(MachineRegEnumValue(key.get(), 0, name, &nameSize, nullptr, nullptr, nullptr), machine::kMoreData);
    // Index 1 is one past the single value. The end of the list is reported even when the caller
    // passes no place for a name.
    EXPECT_EQ(MachineRegEnumValue(key.get(), 1, nullptr, nullptr, nullptr, nullptr, nullptr), machine::kNoMoreItems);

    // The counts start at 9 so that a call which left them alone could not pass for one that found
    // no subkeys.
    uint32_t subkeys = 9, values = 9, maxValueLen = 0;
    ASSERT_EQ(MachineRegQueryInfoKey(key.get(), &subkeys, &values, nullptr, nullptr, &maxValueLen), 0u);
    EXPECT_EQ(subkeys, 0u);
    EXPECT_EQ(values, 1u);
    EXPECT_EQ(maxValueLen, 5u);
}

TEST(RegistryStore, DeletingKeys)
{
    TempRoot root;
    RegKey parent, child;
    ASSERT_EQ(parent.Create(MKEY_LOCAL_MACHINE, "Software\\A"), 0u);
    ASSERT_EQ(child.Create(parent.get(), "B"), 0u);
    ASSERT_EQ(SetText(child.get(), "v", "x"), 0u);

    // A key with subkeys is not deleted, so a tree has to be taken down from the bottom.
    EXPECT_EQ(MachineRegDeleteKey(MKEY_LOCAL_MACHINE, "Software\\A"), machine::kAccessDenied);
    EXPECT_EQ(MachineRegDeleteKey(MKEY_LOCAL_MACHINE, "Software\\a\\b"), 0u);
    EXPECT_EQ(MachineRegDeleteKey(MKEY_LOCAL_MACHINE, "Software\\A\\B"), machine::kFileNotFound);
    // The handle is still open although its key is gone. That has its own error, apart from the
    // one for a path that does not exist.
    EXPECT_EQ(SetText(child.get(), "v", "y"), machine::kKeyDeleted);
    // An empty path would name the root itself, which cannot be deleted.
    EXPECT_EQ(MachineRegDeleteKey(MKEY_LOCAL_MACHINE, ""), machine::kInvalidParameter);

    // A new key of the same name starts empty.
    RegKey reborn;
    ASSERT_EQ(reborn.Create(parent.get(), "B"), 0u);
    EXPECT_TRUE(ValueNames(reborn.get()).empty());
}

TEST(RegistryStore, ATransactionKeepsAllItsWritesOrNone)
{
    TempRoot root;
    RegKey key;
    ASSERT_EQ(key.Create(MKEY_LOCAL_MACHINE, "Software\\T"), 0u);
    {
        // Leaves its scope without Commit, which takes back both writes at once.
        machine::RegistryTransaction dropped;
        ASSERT_EQ(SetText(key.get(), "a", "1"), 0u);
        ASSERT_EQ(SetDword(key.get(), "b", 2), 0u);
    }
    EXPECT_TRUE(ValueNames(key.get()).empty());

    machine::RegistryTransaction kept;
    ASSERT_EQ(SetText(key.get(), "a", "1"), 0u);
    {
        machine::RegistryTransaction inner;  // joins the outer one
        ASSERT_EQ(SetDword(key.get(), "b", 2), 0u);
        // The inner commit does not end the outer transaction: the other thread's write still has
        // to wait below.
        EXPECT_EQ(inner.Commit(), 0u);
    }
    // Another thread's write waits for the end of the transaction.
    std::thread other([&] { EXPECT_EQ(SetText(key.get(), "c", "3"), 0u); });
    // Gives the other thread time to reach its write. A slow start cannot fail the test, as c is
    // missing either way.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(ValueNames(key.get()), (std::vector<std::string>{"a", "b"}));
    // The commit must come before the join. The other thread waits for the end of the transaction,
    // so joining it first would block both.
    EXPECT_EQ(kept.Commit(), 0u);
    other.join();
    EXPECT_EQ(ValueNames(key.get()), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(RegistryStore, DamagedOrForeignStoreIsRefusedAndLeftAlone)
{
    const std::string garbage = "this is not a database, just some text that must survive\n";
    {
        TempRoot root;
        std::filesystem::create_directories(root.dir());
        std::ofstream(root.dir() / "registry.db", std::ios::binary) << garbage;
        RegKey key;
        EXPECT_EQ(key.Create(MKEY_LOCAL_MACHINE, "Software"), machine::kBadDatabase);
        // A later call, this time on a root without opening a key, gets the same answer, and the
        // file is compared after both.
        EXPECT_EQ(MachineRegSetValue(MKEY_LOCAL_MACHINE, "v", MREG_SZ, "x", 1), machine::kBadDatabase);
        EXPECT_EQ(ReadFile(root.dir() / "registry.db"), garbage);
    }
    {
        TempRoot root;
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((root.dir() / "registry.db").c_str(), &db), SQLITE_OK);
        // A sound SQLite database with somebody else's table in it: being readable is not enough
        // to be taken as the store.
        ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE precious(x); INSERT INTO precious VALUES(42);", nullptr, nullptr, nullptr), SQLITE_OK);
        // Closed before the bytes are read, so that the copy to compare with is the finished file
        // and no other connection is open on it.
        sqlite3_close(db);
        const std::string before = ReadFile(root.dir() / "registry.db");
        RegKey key;
        EXPECT_EQ(key.Create(MKEY_LOCAL_MACHINE, "Software"), machine::kBadDatabase);
        EXPECT_EQ(ReadFile(root.dir() / "registry.db"), before);
    }
}

TEST(RegistryStore, SeveralThreadsAndProcessesWriteAtOnce)
{
    TempRoot root;
    constexpr int kWriters = 4, kValuesEach = 50;

    // Separate programs, as the installer and its helper programs are.
    std::vector<pid_t> children;
    for (int p = 0; p < kWriters; ++p) {
        const std::string prefix = "p" + std::to_string(p), count = std::to_string(kValuesEach);
        // posix_spawn wants pointers to non-const characters, hence the casts. The two strings
        // live in the loop body, which lasts until the call has returned.
        char* argv[] = {const_cast<char*>(STORE_WRITER), const_cast<char*>(prefix.c_str()),
                        const_cast<char*>(count.c_str()), nullptr};
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, STORE_WRITER, nullptr, nullptr, argv, environ), 0);
        children.push_back(pid);
    }
    // The programs compete among themselves and are waited for here, before the threads take their
    // turn on the same key.
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    std::vector<std::thread> threads;
    for (int t = 0; t < kWriters; ++t)
        threads.emplace_back([t] {
            RegKey key;
            ASSERT_EQ(key.Create(MKEY_LOCAL_MACHINE, "Software\\Shared"), 0u);
            for (int i = 0; i < kValuesEach; ++i)
                ASSERT_EQ(SetDword(key.get(), ("t" + std::to_string(t) + "_" + std::to_string(i)).c_str(), i), 0u);
        });
    for (auto& thread : threads)
        thread.join();

    RegKey key;
    ASSERT_EQ(key.Open(MKEY_LOCAL_MACHINE, "Software\\Shared"), 0u);
    uint32_t values = 0;
    ASSERT_EQ(MachineRegQueryInfoKey(key.get(), nullptr, &values, nullptr, nullptr, nullptr), 0u);
    // The threads' names carry thread and index, from t0_0 to t3_49, so none overwrites another
    // and a lost write lowers the count: 2 * 4 * 50 = 400.
    EXPECT_EQ(values, 2u * kWriters * kValuesEach);
}

TEST(RegistryStore, AFailedOpenIsTriedAgainButADamagedStoreStaysRefused)
{
    TempRoot root;
    // A store file that cannot be opened for now (a directory in its place).
    std::filesystem::create_directory(root.dir() / "registry.db");
    RegKey key;
    const uint32_t blocked = key.Create(MKEY_LOCAL_MACHINE, "Software\\Korvane");
    EXPECT_NE(blocked, 0u);
    // kBadDatabase is the lasting refusal. An obstacle that may go away must be reported
    // differently, because the Create below has to succeed in the same process.
    EXPECT_NE(blocked, machine::kBadDatabase);

    std::filesystem::remove(root.dir() / "registry.db");
    EXPECT_EQ(key.Create(MKEY_LOCAL_MACHINE, "Software\\Korvane"), 0u);
    EXPECT_EQ(SetDword(key.get(), "Count", 1), 0u);
}

TEST(RegistryStore, DataSizesAtTheEdges)
{
    TempRoot root;
    RegKey key;
    ASSERT_EQ(key.Create(MKEY_LOCAL_MACHINE, "Software\\Korvane"), 0u);
    const char small[4] = "abc";
    // The smallest size with the top bit set and the largest of all. The array has four bytes, so
    // the size must be refused before any data is read.
    for (uint32_t size : {0x80000000u, 0xFFFFFFFFu})
        EXPECT_EQ(MachineRegSetValue(key.get(), "huge", MREG_BINARY, small, size), machine::kInvalidParameter)
            << size;
    EXPECT_EQ(ValueNames(key.get()), std::vector<std::string>{});

    // Empty data, with or without a pointer, is a value of size 0.
    EXPECT_EQ(MachineRegSetValue(key.get(), "null", MREG_SZ, nullptr, 0), 0u);
    EXPECT_EQ(MachineRegSetValue(key.get(), "empty", MREG_SZ, "", 0), 0u);
    for (const char* name : {"null", "empty"}) {
        // Prefilled so that the empty string expected below proves a NUL was written at the front,
        // although the reported size is 0.
        char buffer[4] = "###";
        uint32_t type = 0, size = sizeof buffer;
        EXPECT_EQ(MachineRegQueryValue(key.get(), name, &type, buffer, &size), 0u) << name;
        EXPECT_EQ(type, MREG_SZ);
        EXPECT_EQ(size, 0u);
        EXPECT_STREQ(buffer, "");
    }
}

TEST(RegistryStore, KeysNestAtMost512LevelsBelowTheirRoot)
{
    TempRoot root;
    // Software is level 1 and the loop adds 511 more, so the path ends exactly at level 512.
    std::string deepest = "Software";
    for (int level = 2; level <= 512; ++level)
        deepest += "\\k";
    RegKey key;
    ASSERT_EQ(key.Create(MKEY_LOCAL_MACHINE, deepest.c_str()), 0u);
    RegKey below;
    // The depth is counted from the root and not from the handle, so a short path below a deep key
    // fails as the long one does.
    EXPECT_EQ(below.Create(key.get(), "one more"), machine::kBadKey) << "relative to the deepest key";
    EXPECT_EQ(below.Create(MKEY_LOCAL_MACHINE, (deepest + "\\one more").c_str()), machine::kBadKey);
    EXPECT_EQ(below.Open(MKEY_LOCAL_MACHINE, (deepest + "\\one more").c_str()), machine::kFileNotFound);
    EXPECT_EQ(SubkeyNames(key.get()), std::vector<std::string>{});

    // Below a key further up the tree, new keys still fit.
    RegKey upper;
    // This key is at level 3, so the four new levels end at 7.
    ASSERT_EQ(upper.Open(MKEY_LOCAL_MACHINE, "Software\\k\\k"), 0u);
    EXPECT_EQ(below.Create(upper.get(), "sibling\\of\\the\\chain"), 0u);
}

namespace {

// One answer of a read as a whole, so that two ways of reading can be compared with a single ==.
struct Reading {
    uint32_t error = 0;
    uint32_t type = 0;
    std::string data;
    bool operator==(const Reading&) const = default;
};

// gtest prints a Reading with this when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Reading& reading)
{
    return out << "error " << reading.error << ", type " << reading.type << ", data \"" << reading.data << "\"";
}

// The two-step read that the single call is measured against. If the open fails, its error becomes
// the answer and the value is not asked for.
Reading OpenAndQuery(MKEY parent, const char* path, const char* name)
{
    Reading reading;
    RegKey key;
    if ((reading.error = key.Open(parent, path)))
        return reading;
    char data[64] = {};
    uint32_t size = sizeof data;
    reading.error = MachineRegQueryValue(key.get(), name, &reading.type, data, &size);
    // Failed reads keep no data, so two failures compare equal whatever a call left in the buffer.
    reading.data.assign(data, reading.error ? 0 : size);
    return reading;
}

Reading GetInOneGo(MKEY parent, const char* path, const char* name)
{
    Reading reading;
    char data[64] = {};
    uint32_t size = sizeof data;
    reading.error = MachineRegGetValue(parent, path, name, &reading.type, data, &size);
    reading.data.assign(data, reading.error ? 0 : size);
    return reading;
}

// Another connection to the store file, as another process has.
class OtherConnection {
public:
    explicit OtherConnection(const std::filesystem::path& root)
    {
        EXPECT_EQ(sqlite3_open((root / "registry.db").c_str(), &db_), SQLITE_OK);
        // Waits up to ten seconds for a lock held by the registry's own connection instead of
        // failing at once as busy.
        sqlite3_busy_timeout(db_, 10000);
    }
    ~OtherConnection() { sqlite3_close(db_); }
    OtherConnection(const OtherConnection&) = delete;
    OtherConnection& operator=(const OtherConnection&) = delete;

    void Exec(const std::string& sql)
    {
        EXPECT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db_);
    }

private:
    sqlite3* db_ = nullptr;
};

}  // namespace

TEST(RegistryStore, AValueReadInOneGoAnswersAsOpenAndQuery)
{
    TempRoot root;
    RegKey key;
    ASSERT_EQ(key.Create(MKEY_LOCAL_MACHINE, "Software\\Korvane"), 0u);
    ASSERT_EQ(SetText(key.get(), "Name", "text"), 0u);
    ASSERT_EQ(SetDword(key.get(), "", 7), 0u);
    // Korvane is level 2 and the loop adds 511 more, so the path has 513 levels, one past the
    // limit.
    std::string tooDeep = "Software\\Korvane";
    for (int level = 3; level <= 513; ++level)
        tooDeep += "\\k";
    const std::string tooLongName = "Software\\" + std::string(256, 'n');
    struct Case {
        MKEY parent;
        const char* path;
        const char* name;
    };
    // No answers are written down: the two ways of reading just have to agree, errors included.
    // The c_str() pointers stay valid because both strings outlive the loop and are not changed
    // again.
    const Case cases[] = {
        {MKEY_LOCAL_MACHINE, "Software\\Korvane", "Name"},
        {MKEY_LOCAL_MACHINE, "SOFTWARE\\korvane\\", "NAME"},
        {MKEY_LOCAL_MACHINE, "Software\\Korvane", "Missing"},
        {MKEY_LOCAL_MACHINE, "Software\\Korvane", nullptr},  // the default value
        {MKEY_LOCAL_MACHINE, "Software\\Missing", "Name"},
        {MKEY_CURRENT_USER, "Software\\Korvane", "Name"},
        {MKEY_LOCAL_MACHINE, tooLongName.c_str(), "Name"},
        {MKEY_LOCAL_MACHINE, tooDeep.c_str(), "Name"},
        {key.get(), nullptr, "Name"},
        {key.get(), "", ""},
        {key.get(), "Missing", "Name"},
        {reinterpret_cast<MKEY>(uintptr_t{0x12345678}), nullptr, "Name"},
    };
    for (const Case& c : cases)
        for (int time = 0; time < 2; ++time)  // the second time along remembered paths
            EXPECT_EQ(GetInOneGo(c.parent, c.path, c.name), OpenAndQuery(c.parent, c.path, c.name))
                << std::string(c.path ? c.path : "(null)").substr(0, 40) << " " << (c.name ? c.name : "(null)");
}

TEST(RegistryStore, ReadsFollowKeysThatAnotherProcessDeletedOrMadeAgain)
{
    TempRoot root;
    ASSERT_EQ(MachineRegSetKeyValue(MKEY_LOCAL_MACHINE, "Software\\K", "v", MREG_SZ, "one", 3), 0u);
    EXPECT_EQ(GetInOneGo(MKEY_LOCAL_MACHINE, "Software\\K", "v"), (Reading{0, MREG_SZ, "one"}));

    RegKey open;
    ASSERT_EQ(open.Open(MKEY_LOCAL_MACHINE, "Software\\K"), 0u);

    OtherConnection other(root.dir());
    const std::string key = "(SELECT id FROM keys WHERE name='K')";
    // The values go first, since the subquery finds the id through the row in keys. After the
    // second statement it would find nothing.
    other.Exec("DELETE FROM vals WHERE key=" + key + "; DELETE FROM keys WHERE id=" + key);
    // The reads above may have left the path remembered, yet it must now be missing. Through the
    // handle opened earlier the same loss is reported as kKeyDeleted.
    EXPECT_EQ(GetInOneGo(MKEY_LOCAL_MACHINE, "Software\\K", "v").error, machine::kFileNotFound);
    EXPECT_EQ(OpenAndQuery(MKEY_LOCAL_MACHINE, "Software\\K", "v").error, machine::kFileNotFound);
    EXPECT_EQ(GetInOneGo(open.get(), nullptr, "v").error, machine::kKeyDeleted);
    EXPECT_EQ(MachineRegQueryValue(open.get(), "v", nullptr, nullptr, nullptr), machine::kKeyDeleted);
    EXPECT_EQ(SetText(open.get(), "v", "lost"), machine::kKeyDeleted);
    EXPECT_EQ(MachineRegDeleteValue(open.get(), "v"), machine::kKeyDeleted);

    other.Exec("INSERT INTO keys(parent, name) SELECT id, 'K' FROM keys WHERE name='Software';"
               "INSERT INTO vals(key, name, type, data) VALUES(" + key + ", 'v', 1, CAST('two' AS BLOB))");
    EXPECT_EQ(GetInOneGo(MKEY_LOCAL_MACHINE, "Software\\K", "v"), (Reading{0, MREG_SZ, "two"}));
    // The write has to land in the new K. A remembered id of the deleted key would lose the value.
    ASSERT_EQ(MachineRegSetKeyValue(MKEY_LOCAL_MACHINE, "Software\\K", "w", MREG_SZ, "new", 3), 0u);
    EXPECT_EQ(OpenAndQuery(MKEY_LOCAL_MACHINE, "Software\\K", "w"), (Reading{0, MREG_SZ, "new"}));

    other.Exec("DELETE FROM vals WHERE key=" + key + "; DELETE FROM keys WHERE id=" + key);
    // This time the write is the first to meet the deleted key and must create it again. The
    // missing w below shows that it is a new key and not the old one.
    ASSERT_EQ(MachineRegSetKeyValue(MKEY_LOCAL_MACHINE, "Software\\K", "v", MREG_SZ, "three", 5), 0u);
    EXPECT_EQ(GetInOneGo(MKEY_LOCAL_MACHINE, "Software\\K", "v"), (Reading{0, MREG_SZ, "three"}));
    EXPECT_EQ(GetInOneGo(MKEY_LOCAL_MACHINE, "Software\\K", "w").error, machine::kFileNotFound);
}

TEST(RegistryStore, AWriteInOneGoThatFailsLeavesNoKeyBehind)
{
    TempRoot root;
    const char data[4] = "abc";
    EXPECT_EQ(MachineRegSetKeyValue(MKEY_LOCAL_MACHINE, "Fresh\\New\\Key", "v", MREG_BINARY, data, 0x80000000u),
              machine::kInvalidParameter);
    RegKey key;
    // The refused write names three new levels; not even the topmost may remain.
    EXPECT_EQ(key.Open(MKEY_LOCAL_MACHINE, "Fresh"), machine::kFileNotFound);

    ASSERT_EQ(MachineRegSetKeyValue(MKEY_LOCAL_MACHINE, "Fresh\\New\\Key", "v", MREG_BINARY, data, 3), 0u);
    EXPECT_EQ(OpenAndQuery(MKEY_LOCAL_MACHINE, "Fresh\\New\\Key", "v"), (Reading{0, MREG_BINARY, "abc"}));
}

TEST(RegistryStore, KeysOfARolledBackTransactionAreForgotten)
{
    TempRoot root;
    {
        machine::RegistryTransaction dropped;
        // Destroyed before the transaction, as locals go in reverse order, so the rollback comes
        // after the key object is gone.
        RegKey made;
        ASSERT_EQ(made.Create(MKEY_LOCAL_MACHINE, "Software\\Dropped"), 0u);
    }
    // SQLite gives the next key the id the dropped one had.
    ASSERT_EQ(MachineRegSetKeyValue(MKEY_LOCAL_MACHINE, "Software\\Kept", "v", MREG_SZ, "x", 1), 0u);
    RegKey dropped;
    // If the dropped path were still remembered with its id, this would open Kept, and the read
    // below would return its x.
    EXPECT_EQ(dropped.Open(MKEY_LOCAL_MACHINE, "Software\\Dropped"), machine::kFileNotFound);
    EXPECT_EQ(GetInOneGo(MKEY_LOCAL_MACHINE, "Software\\Dropped", "v").error, machine::kFileNotFound);
}
