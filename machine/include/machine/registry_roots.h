// The predefined registry roots under their names: the one table the store,
// the registry dump file and the machine tool take them from.
#pragma once

#include "machine/registry.h"

#include <cstdint>
#include <string_view>

#include <strings.h>

namespace machine {

struct RegistryRoot {
    uint32_t handle;           // the predefined handle's number (MKEY_*)
    const char* name;          // "HKEY_LOCAL_MACHINE"
    const char* abbreviation;  // "HKLM"; null for the roots kept only for old programs

    MKEY key() const { return reinterpret_cast<MKEY>(static_cast<uintptr_t>(handle)); }
};

inline constexpr RegistryRoot kRegistryRoots[] = {
    {0x80000000u, "HKEY_CLASSES_ROOT", "HKCR"},
    {0x80000001u, "HKEY_CURRENT_USER", "HKCU"},
    {0x80000002u, "HKEY_LOCAL_MACHINE", "HKLM"},
    {0x80000003u, "HKEY_USERS", "HKU"},
    {0x80000004u, "HKEY_PERFORMANCE_DATA", nullptr},
    {0x80000005u, "HKEY_CURRENT_CONFIG", "HKCC"},
    {0x80000006u, "HKEY_DYN_DATA", nullptr},
};

// The entry of a predefined handle; null for any other handle.
inline const RegistryRoot* FindRegistryRoot(MKEY key)
{
    for (const RegistryRoot& root : kRegistryRoots)
        if (root.key() == key)
            return &root;
    return nullptr;
}

// The entry whose name (or, when asked, abbreviation) is `text`, compared
// without regard to case; null when none is.
inline const RegistryRoot* FindRegistryRoot(std::string_view text, bool acceptAbbreviation)
{
    auto same = [text](const char* name) {
        return name && text.size() == std::string_view(name).size() &&
               strncasecmp(text.data(), name, text.size()) == 0;
    };
    for (const RegistryRoot& root : kRegistryRoots)
        if (same(root.name) || (acceptAbbreviation && same(root.abbreviation)))
            return &root;
    return nullptr;
}

}  // namespace machine
