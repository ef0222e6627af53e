// Handles of the registry's C interface come from callers we do not
// control: only open keys and the predefined roots are taken, anything else
// is answered with 6, and no call lets an exception out.
#include "machine/errors.h"
#include "machine/reg_key.h"
#include "machine/testing/allocation_failure.h"
#include "machine/testing/temp_root.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

using machine::RegKey;

namespace {

// Makes a handle from a bare number, as a caller with a stale or invented handle would pass it.
MKEY Forged(uintptr_t number) { return reinterpret_cast<MKEY>(number); }

// Every call of the interface that takes a key handle, answering for `key`.
std::vector<uint32_t> EveryCallWith(MKEY key)
{
    MKEY opened = nullptr;
    char name[64];
    uint32_t size = sizeof name, type = 0, number = 1;
    // A braced list is evaluated from left to right, so the close runs after the other calls have
    // used the key. Each answer keeps its place, which lets two lists be compared as a whole.
    return {
        MachineRegOpenKey(key, "Software", &opened),
        MachineRegCreateKey(key, "Software\\New", &opened),
        MachineRegDeleteKey(key, "Software\\New"),
        MachineRegQueryInfoKey(key, nullptr, nullptr, nullptr, nullptr, nullptr),
        MachineRegEnumKey(key, 0, name, &size),
        MachineRegEnumValue(key, 0, name, &size, &type, nullptr, nullptr),
        MachineRegQueryValue(key, "v", &type, nullptr, &size),
        MachineRegSetValue(key, "v", MREG_DWORD, &number, sizeof number),
        MachineRegDeleteValue(key, "v"),
        MachineRegSetKeySecurity(key),
        MachineRegCloseKey(key),
    };
}

TEST(RegistryHandles, OnlyOpenKeysAndPredefinedRootsAreTaken)
{
    TempRoot root;
    MKEY closed = nullptr;
    ASSERT_EQ(MachineRegCreateKey(MKEY_LOCAL_MACHINE, "Software\\Korvane", &closed), 0u);
    ASSERT_EQ(MachineRegCloseKey(closed), 0u);
    // The slot of the closed handle is used again: the old handle still fails.
    MKEY reopened = nullptr;
    ASSERT_EQ(MachineRegOpenKey(MKEY_LOCAL_MACHINE, "Software\\Korvane", &reopened), 0u);
    EXPECT_NE(reopened, closed);

    // The run on a real root serves just to learn how many calls the list holds; its answers are
    // dropped. A call added to EveryCallWith is then covered without a change here.
    const std::vector<uint32_t> allInvalid(EveryCallWith(MKEY_LOCAL_MACHINE).size(), machine::kInvalidHandle);
    // Besides the closed handle and null, these are plain numbers, the number right after an open
    // handle, and the address of a live object that is no key. The last one shows that readable
    // memory behind a handle is not enough.
    for (MKEY bad : {closed, static_cast<MKEY>(nullptr), Forged(1), Forged(0x80000007u), Forged(0xDEADBEEF),
                     Forged(reinterpret_cast<uintptr_t>(reopened) + 1), Forged(reinterpret_cast<uintptr_t>(&root))})
        EXPECT_EQ(EveryCallWith(bad), allInvalid) << bad;

    EXPECT_EQ(MachineRegCloseKey(reopened), 0u);
    EXPECT_EQ(MachineRegCloseKey(reopened), machine::kInvalidHandle) << "closed twice";
    EXPECT_EQ(MachineRegCloseKey(MKEY_LOCAL_MACHINE), 0u) << "closing a root does nothing";
    RegKey key;
    EXPECT_EQ(key.Open(MKEY_LOCAL_MACHINE, "Software\\Korvane"), 0u) << "the roots keep working";
}

TEST(RegistryHandles, AHandleServesEveryThreadAndClosesOnce)
{
    TempRoot root;
    MKEY shared = nullptr;
    ASSERT_EQ(MachineRegCreateKey(MKEY_LOCAL_MACHINE, "Software\\Shared", &shared), 0u);
    // The thread is joined before the query, so the value must be found through the same handle on
    // another thread than the one that wrote it.
    std::thread([shared] {
        const uint32_t number = 7;
        EXPECT_EQ(MachineRegSetValue(shared, "fromThread", MREG_DWORD, &number, sizeof number), 0u);
    }).join();
    uint32_t size = 0;
    EXPECT_EQ(MachineRegQueryValue(shared, "fromThread", nullptr, nullptr, &size), 0u);

    // Threads opening and closing keys of their own while all of them race
    // to close the shared one: exactly one close succeeds.
    std::vector<std::thread> threads;
    // Each thread writes its own element, so the vector needs no lock, and the joins make the
    // results visible to the counts below.
    std::vector<uint32_t> closes(8);
    for (size_t t = 0; t < closes.size(); ++t)
        threads.emplace_back([shared, &closes, t] {
            // Fifty rounds of opening and closing keep handles coming and going while other
            // threads may already be closing the shared one. A reused slot must not make the
            // shared handle look open again.
            for (int i = 0; i < 50; ++i) {
                MKEY own = nullptr;
                ASSERT_EQ(MachineRegOpenKey(MKEY_LOCAL_MACHINE, "Software\\Shared", &own), 0u);
                ASSERT_EQ(MachineRegCloseKey(own), 0u);
            }
            closes[t] = MachineRegCloseKey(shared);
        });
    for (auto& thread : threads)
        thread.join();
    // Of eight closes one answers 0 and the other seven kInvalidHandle, so no thread may get a
    // third answer.
    EXPECT_EQ(std::count(closes.begin(), closes.end(), 0u), 1);
    EXPECT_EQ(std::count(closes.begin(), closes.end(), machine::kInvalidHandle), 7);
}

TEST(RegistryHandles, RunningOutOfMemoryIsAnErrorNumber)
{
    TempRoot root;
    RegKey key;
    ASSERT_EQ(key.Create(MKEY_LOCAL_MACHINE, "Software\\Korvane"), 0u);
    const std::string text(100, 't');
    // The 100 bytes fit into the buffer of 128, so the query below cannot fail for lack of room in
    // it.
    ASSERT_EQ(MachineRegSetValue(key.get(), "Name", MREG_SZ, text.data(), 100), 0u);
    char buffer[128];
    uint32_t open = 0, query = 0, size = sizeof buffer;
    MKEY opened = nullptr;
    {
        // The answers are stored here and compared after the block, because a gtest failure
        // message needs memory itself.
        AllocationFailure failure;
        open = MachineRegOpenKey(MKEY_LOCAL_MACHINE, "Software\\Korvane", &opened);
        query = MachineRegQueryValue(key.get(), "Name", nullptr, buffer, &size);
    }
    EXPECT_EQ(open, machine::kNotEnoughMemory);
    EXPECT_EQ(opened, nullptr);
    EXPECT_EQ(query, machine::kNotEnoughMemory);
    // The size is read as the buffer's room and written as the data's length, so it is set again
    // before the next call.
    size = sizeof buffer;
    EXPECT_EQ(MachineRegQueryValue(key.get(), "Name", nullptr, buffer, &size), 0u) << "and works again";
}

}  // namespace
