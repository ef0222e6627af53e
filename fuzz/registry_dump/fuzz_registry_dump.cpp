// Feeds each input as a registry dump file to CRegistry::LoadFromFile in a
// machine root of its own, created once and emptied after every input so
// the store stays small.
#include "machine/paths.h"
#include "machine/registry_roots.h"
#include "machine/testing/temp_root.h"
#include "registry/registry.h"

#include <cstddef>
#include <cstdint>
#include <fstream>

namespace {

constexpr const char* kDumpFile = "C:\\fuzz.reg";

// Deletes every key that a load may have written.
void EmptyRegistry()
{
    for (const machine::RegistryRoot& root : machine::kRegistryRoots) {
        for (;;) {
            char name[260];
            uint32_t size = sizeof name;
            if (MachineRegEnumKey(root.key(), 0, name, &size) != 0 ||
                CRegistry::DeleteSubKey(name, root.key()) != 0)
                break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const TempRoot root;  // removed when the process exits
    {
        std::ofstream file(machine::ToHostPath(kDumpFile), std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    CRegistry::LoadFromFile(kDumpFile);
    EmptyRegistry();
    return 0;
}
