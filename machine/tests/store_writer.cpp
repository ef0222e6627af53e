// A separate process for the store's multi-process test: writes COUNT
// DWORD values named PREFIX_<n> into HKLM\Software\Shared of the root that
// KORVANE_ROOT names. Exit status 0 when every write succeeded.
#include "machine/reg_key.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    const std::string prefix = argv[1];
    const int count = std::atoi(argv[2]);
    machine::RegKey key;
    if (uint32_t error = key.Create(MKEY_LOCAL_MACHINE, "Software\\Shared")) {
        std::fprintf(stderr, "store_writer: create key: error %u\n", error);
        return 1;
    }
    for (int i = 0; i < count; ++i) {
        const uint32_t value = static_cast<uint32_t>(i);
        const std::string name = prefix + "_" + std::to_string(i);
        if (uint32_t error = MachineRegSetValue(key.get(), name.c_str(), MREG_DWORD, &value, sizeof value)) {
            std::fprintf(stderr, "store_writer: set %s: error %u\n", name.c_str(), error);
            return 1;
        }
    }
    return 0;
}
