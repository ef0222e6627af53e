// The registry C API on several threads of one process at once: handles
// opened and closed, keys and values written and read back, a shared key
// enumerated while others add to it. Every call answers as on one thread.
#include "machine/errors.h"
#include "machine/registry.h"
#include "machine/testing/temp_root.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kThreads = 4;
constexpr int kKeysEach = 25;

// One thread's work; returns what went wrong, empty when nothing did.
std::string Work(int thread)
{
    const std::string own = "Software\\Threads\\T" + std::to_string(thread);
    for (int i = 0; i < kKeysEach; ++i) {
        const std::string path = own + "\\K" + std::to_string(i);
        const std::string text = path + " value";
        MKEY key = nullptr;
        if (MachineRegCreateKey(MKEY_LOCAL_MACHINE, path.c_str(), &key) != 0)
            return "create " + path;
        if (MachineRegSetValue(key, "v", MREG_SZ, text.c_str(), uint32_t(text.size())) != 0)
            return "set " + path;
        if (MachineRegCloseKey(key) != 0)
            return "close " + path;

        if (MachineRegOpenKey(MKEY_LOCAL_MACHINE, path.c_str(), &key) != 0)
            return "open " + path;
        char data[256] = {};
        uint32_t size = sizeof data, type = 0;
        const uint32_t read = MachineRegQueryValue(key, "v", &type, data, &size);
        MachineRegCloseKey(key);
        if (read != 0 || type != MREG_SZ || std::string(data) != text)
            return "read back " + path + ": " + data;

        MKEY shared = nullptr;
        if (MachineRegOpenKey(MKEY_LOCAL_MACHINE, "Software\\Threads", &shared) != 0)
            return "open the shared key";
        char name[64];
        uint32_t result = 0;
        for (uint32_t index = 0; result == 0; ++index) {
            uint32_t nameSize = sizeof name;
            result = MachineRegEnumKey(shared, index, name, &nameSize);
        }
        MachineRegCloseKey(shared);
        if (result != machine::kNoMoreItems)
            return "enumerate: " + std::to_string(result);
    }
    return {};
}

TEST(RegistryThreads, TheCApiAnswersEveryThreadAsIfItWereAlone)
{
    TempRoot root;
    std::vector<std::string> failures(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &failures] { failures[t] = Work(t); });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures, std::vector<std::string>(kThreads));

    MKEY shared = nullptr;
    ASSERT_EQ(MachineRegOpenKey(MKEY_LOCAL_MACHINE, "Software\\Threads", &shared), 0u);
    uint32_t subkeys = 0;
    EXPECT_EQ(MachineRegQueryInfoKey(shared, &subkeys, nullptr, nullptr, nullptr, nullptr), 0u);
    EXPECT_EQ(subkeys, uint32_t(kThreads));
    MachineRegCloseKey(shared);
}

}  // namespace
