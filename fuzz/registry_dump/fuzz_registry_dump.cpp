// Feeds each input as a registry dump file to CRegistry::LoadFromFile in a
// machine root of its own, created once and emptied after every input so
// the store stays small.
#include "machine/paths.h"
#include "registry/registry.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr const char* kDumpFile = "C:\\fuzz.reg";

std::filesystem::path g_root;

void RemoveRoot() { std::filesystem::remove_all(g_root); }

void PrepareRoot()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "fuzz_registry_dump.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        std::abort();
    g_root = pattern;
    setenv("KORVANE_ROOT", pattern.c_str(), 1);
    std::atexit(RemoveRoot);
}

// Deletes every key that a load may have written.
void EmptyRegistry()
{
    for (HKEY root : {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE,
                      HKEY_PERFORMANCE_DATA, HKEY_CURRENT_CONFIG, HKEY_DYN_DATA}) {
        for (;;) {
            char name[260];
            uint32_t size = sizeof name;
            if (MachineRegEnumKey(root, 0, name, &size) != 0 ||
                CRegistry::DeleteSubKey(name, root) != 0)
                break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool prepared = (PrepareRoot(), true);
    (void)prepared;
    {
        std::ofstream file(machine::ToHostPath(kDumpFile), std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    CRegistry::LoadFromFile(kDumpFile);
    EmptyRegistry();
    return 0;
}
