// A separate process for the store's multi-process test: writes COUNT
// DWORD values named PREFIX_<n> into HKLM\Software\Shared of the root that
// KORVANE_ROOT names. Exit status 0 when every write succeeded.
#include "machine/reg_key.h"

#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    const std::string prefix = argv[1];
    const int count = std::atoi(argv[2]);
    machine::RegKey key;
    if (key.Create(MKEY_LOCAL_MACHINE, "Software\\Shared") != 0)
        return 1;
    for (int i = 0; i < count; ++i) {
        const uint32_t value = static_cast<uint32_t>(i);
        const std::string name = prefix + "_" + std::to_string(i);
        if (MachineRegSetValue(key.get(), name.c_str(), MREG_DWORD, &value, sizeof value) != 0)
            return 1;
    }
    return 0;
}
