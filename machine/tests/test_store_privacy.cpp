// Who may read the machine root and its registry store, and what the store
// keeps of a secret once it is deleted.
#include "machine/errors.h"
#include "machine/reg_key.h"
#include "machine/registry.h"
#include "machine/registry_transaction.h"
#include "machine/testing/temp_root.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;
using machine::RegKey;

namespace {

constexpr char kSecret[] = "Pa55-w0rd-of-the-account";

// Uses lstat, so a symlink reports its own mode and not its target's. A path that can't be read
// gives 0, which matches none of the modes expected in these tests, so a missing file fails the
// check.
mode_t ModeOf(const fs::path& path)
{
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

mode_t Umask()
{
    // The mask can only be read by setting it, so it is 0 for a moment and then put back. It
    // belongs to the whole process: a file made by another thread in between would get wider
    // permissions.
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

void WriteFile(const fs::path& path, const std::string& text, mode_t mode)
{
    // The unnamed stream is closed at the end of this statement, so the text is written before the
    // mode changes. Setting the mode last lets a 0444 file be filled first and makes the result
    // independent of the umask.
    std::ofstream(path, std::ios::binary) << text;
    chmod(path.c_str(), mode);
}

std::string ReadFile(const fs::path& path)
{
    // A file that can't be opened reads as empty, so StoreFilesHolding counts it as not holding
    // the text.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The store's files that hold `text` anywhere in their bytes.
std::vector<std::string> StoreFilesHolding(const fs::path& root, const std::string& text)
{
    std::vector<std::string> holding;
    // The result follows this order, which matters to callers that compare the whole vector.
    for (const char* name : {"registry.db", "registry.db-wal", "registry.db-shm"})
        if (ReadFile(root / name).find(text) != std::string::npos)
            holding.push_back(name);
    return holding;
}

uint32_t SetText(MKEY key, const char* name, const std::string& text)
{
    // The size leaves out the terminating null.
    return MachineRegSetValue(key, name, MREG_SZ, text.data(), static_cast<uint32_t>(text.size()));
}

// KORVANE_ROOT names `dir` while it lives.
class RootAt {
public:
    explicit RootAt(const fs::path& dir) { setenv("KORVANE_ROOT", dir.c_str(), 1); }
    // Removes the variable outright; a value set before the constructor ran is not restored.
    ~RootAt() { unsetenv("KORVANE_ROOT"); }
    RootAt(const RootAt&) = delete;
    RootAt& operator=(const RootAt&) = delete;
};

}  // namespace

TEST(StorePrivacy, ANewRootAndItsStoreAreTheOwnersOnlyButDriveCIsAsUsual)
{
    const TempDir parent;
    // Only the parent exists at this point, so the modes checked below come from the code that
    // makes the root.
    const fs::path dir = parent.dir() / "machine";
    const RootAt root(dir);
    RegKey key;
    ASSERT_EQ(key.Create(MKEY_LOCAL_MACHINE, "Software\\Korvane"), 0u);
    ASSERT_EQ(SetText(key.get(), "Name", "value"), 0u);

    EXPECT_EQ(ModeOf(dir), 0700u);
    for (const char* name : {"registry.db", "registry.db-wal", "registry.db-shm"})
        EXPECT_EQ(ModeOf(dir / name), 0600u) << name;
    // With a umask of 022 this expects 0755.
    EXPECT_EQ(ModeOf(dir / "drive_c" / "Program Files"), 0777u & ~Umask());
}

TEST(StorePrivacy, ARootMadeWiderBeforeIsNarrowedWhenOpened)
{
    const TempDir parent;
    const fs::path dir = parent.dir() / "machine";
    fs::create_directories(dir / "drive_c" / "Program Files");
    fs::create_directories(dir / "locks");
    // Directories are created subject to the umask, so the wide starting mode is set explicitly.
    for (const fs::path& folder : {dir, dir / "drive_c", dir / "drive_c" / "Program Files", dir / "locks"})
        chmod(folder.c_str(), 0755);
    WriteFile(dir / "registry.db", "", 0644);
    WriteFile(dir / "drives", "", 0644);
    WriteFile(dir / "spooler", "local\n", 0444);
    WriteFile(dir / "drive_c" / "Program Files" / "readme.txt", "for everyone", 0644);
    // A link out of the root: what it leads to is not the root's.
    WriteFile(parent.dir() / "outside.txt", "not ours to change", 0644);
    fs::create_symlink(parent.dir() / "outside.txt", dir / "link");

    const RootAt root(dir);
    RegKey key;
    ASSERT_EQ(key.Create(MKEY_LOCAL_MACHINE, "Software\\Korvane"), 0u);
    ASSERT_EQ(SetText(key.get(), "Name", "value"), 0u);

    // Outside drive_c the owner's bits stay and those of group and others go: 0755 becomes 0700,
    // 0644 becomes 0600. The last entry would show a mode change that followed the link.
    const struct {
        fs::path path;
        mode_t mode;
    } expected[] = {
        {dir, 0700},
        {dir / "registry.db", 0600},
        {dir / "registry.db-wal", 0600},
        {dir / "drives", 0600},
        {dir / "spooler", 0400},  // read-only stays read-only
        {dir / "locks", 0700},
        {dir / "drive_c", 0755},
        {dir / "drive_c" / "Program Files", 0755},
        {dir / "drive_c" / "Program Files" / "readme.txt", 0644},
        {parent.dir() / "outside.txt", 0644},
    };
    for (const auto& entry : expected)
        EXPECT_EQ(ModeOf(entry.path), entry.mode) << entry.path;
}

TEST(StorePrivacy, ADeletedSecretLeavesNoCopyOnceErased)
{
    const struct {
        const char* name;
        bool inStoreFile;  // the secret was written back into registry.db before its deletion
        const char* holdingAfterDeletion;
    } cases[] = {{"secret only in the log", false, "registry.db-wal"},
                 {"secret in the store file", true, "registry.db"}};
    for (const auto& c : cases) {
        TempRoot root;
        RegKey key;
        ASSERT_EQ(key.Create(MKEY_LOCAL_MACHINE, "Software\\Korvane\\Remote_Info"), 0u);
        ASSERT_EQ(SetText(key.get(), "User_Name", "admin"), 0u);
        ASSERT_EQ(SetText(key.get(), "Password", kSecret), 0u);
        ASSERT_EQ(SetText(key.get(), "Domain", "OFFICE"), 0u);
        // Nothing is deleted yet; the call is made for its side effect of moving the logged pages
        // into registry.db, so that the secret sits there when it is deleted.
        if (c.inStoreFile)
            ASSERT_EQ(MachineRegEraseDeleted(), 0u) << c.name;

        ASSERT_EQ(MachineRegDeleteValue(key.get(), "Password"), 0u);
        // The deletion alone leaves the older page where it was written.
        EXPECT_EQ(StoreFilesHolding(root.dir(), kSecret), std::vector<std::string>{c.holdingAfterDeletion})
            << c.name;

        EXPECT_EQ(MachineRegEraseDeleted(), 0u) << c.name;
        EXPECT_EQ(StoreFilesHolding(root.dir(), kSecret), std::vector<std::string>{}) << c.name;
        char name[16];
        uint32_t size = sizeof name;
        // User_Name is at index 0 and Domain has moved from 2 to 1 now that Password is gone.
        EXPECT_EQ(MachineRegEnumValue(key.get(), 1, name, &size, nullptr, nullptr, nullptr), 0u);
        EXPECT_STREQ(name, "Domain") << "what was not deleted stays";
        // Without this, an erase that simply emptied the files would pass the search for the
        // secret.
        EXPECT_NE(StoreFilesHolding(root.dir(), "OFFICE"), std::vector<std::string>{}) << c.name;
    }
}

TEST(StorePrivacy, EraseCannotRunInsideATransactionOfItsThread)
{
    TempRoot root;
    RegKey key;
    ASSERT_EQ(key.Create(MKEY_LOCAL_MACHINE, "Software\\Korvane"), 0u);
    machine::RegistryTransaction transaction;
    ASSERT_EQ(SetText(key.get(), "Password", kSecret), 0u);
    ASSERT_EQ(MachineRegDeleteValue(key.get(), "Password"), 0u);
    // The refusal must leave the transaction usable, as the commit after it shows.
    EXPECT_EQ(MachineRegEraseDeleted(), machine::kSharingViolation);
    EXPECT_EQ(transaction.Commit(), 0u);
}
