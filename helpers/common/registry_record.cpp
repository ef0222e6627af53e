/*
 * Reads, writes, tests and deletes single registry values addressed by one path string. SplitRoot
 * turns that string into a root and a subkey path, which the functions that touch the registry
 * then work on. Reading, testing and deleting go through OpenKey and give up when the key does not
 * open, while the two writers create it. No state is kept between calls.
 */
#include "common/registry_record.h"

#include "machine/reg_key.h"
#include "machine/registry_roots.h"

#include <vector>

namespace helper {
namespace {

constexpr uint32_t kMoreData = 234;

// Open's error code is dropped here, so callers learn of a failure only by testing the returned
// key.
machine::RegKey OpenKey(const KeyPath& key)
{
    machine::RegKey opened;
    opened.Open(key.root, key.path.c_str());
    return opened;
}

}  // namespace

KeyPath SplitRoot(const std::string& keyPath)
{
    const size_t separator = keyPath.find('\\');
    const std::string first = keyPath.substr(0, separator);
    // "HKCU\A\B" gives that root with "A\B", and a bare "HKCU" gives an empty path. In "A\B" the
    // first part names no root, so the path is kept whole.
    if (const machine::RegistryRoot* root = machine::FindRegistryRoot(first, true))
        return {root->key(), separator == std::string::npos ? "" : keyPath.substr(separator + 1)};
    return {MKEY_LOCAL_MACHINE, keyPath};
}

std::optional<std::string> ReadText(const std::string& keyPath, const char* name)
{
    const machine::RegKey key = OpenKey(SplitRoot(keyPath));
    if (!key)
        return std::nullopt;
    std::vector<char> data(256);
    for (;;) {
        uint32_t type = 0;
        uint32_t size = static_cast<uint32_t>(data.size());
        const uint32_t error = MachineRegQueryValue(key.get(), name, &type, data.data(), &size);
        if (error == kMoreData) {
            // The query has put the needed length in size; the loop asks again and checks afresh,
            // as the value may have changed in between.
            data.resize(size + 1);
            continue;
        }
        if (error != 0 || (type != MREG_SZ && type != MREG_EXPAND_SZ))
            return std::nullopt;
        std::string text(data.data(), size);
        while (!text.empty() && text.back() == '\0')
            text.pop_back();
        return text;
    }
}

std::optional<uint32_t> ReadNumber(const std::string& keyPath, const char* name)
{
    const machine::RegKey key = OpenKey(SplitRoot(keyPath));
    if (!key)
        return std::nullopt;
    uint32_t type = 0;
    uint32_t number = 0;
    uint32_t size = sizeof number;
    // The size check refuses an MREG_DWORD value whose data is shorter than number.
    if (MachineRegQueryValue(key.get(), name, &type, &number, &size) != 0 || type != MREG_DWORD ||
        size != sizeof number)
        return std::nullopt;
    return number;
}

bool KeyExists(const std::string& keyPath)
{
    return static_cast<bool>(OpenKey(SplitRoot(keyPath)));
}

bool ValueExists(const std::string& keyPath, const char* name)
{
    const machine::RegKey key = OpenKey(SplitRoot(keyPath));
    uint32_t type = 0;
    uint32_t size = 0;
    // Without a data buffer the query only tells whether the value is there, whatever its type.
    return key && MachineRegQueryValue(key.get(), name, &type, nullptr, &size) == 0;
}

bool WriteText(const std::string& keyPath, const char* name, const std::string& text)
{
    const KeyPath where = SplitRoot(keyPath);
    machine::RegKey key;
    // The + 1 stores the terminating zero too, which ReadText drops again.
    return key.Create(where.root, where.path.c_str()) == 0 &&
           MachineRegSetValue(key.get(), name, MREG_SZ, text.c_str(),
                              static_cast<uint32_t>(text.size() + 1)) == 0;
}

bool WriteNumber(const std::string& keyPath, const char* name, uint32_t number)
{
    const KeyPath where = SplitRoot(keyPath);
    machine::RegKey key;
    return key.Create(where.root, where.path.c_str()) == 0 &&
           MachineRegSetValue(key.get(), name, MREG_DWORD, &number, sizeof number) == 0;
}

bool DeleteValue(const std::string& keyPath, const char* name)
{
    const machine::RegKey key = OpenKey(SplitRoot(keyPath));
    return key && MachineRegDeleteValue(key.get(), name) == 0;
}

std::string ParentKey(const std::string& keyPath)
{
    const size_t separator = keyPath.rfind('\\');
    return separator == std::string::npos ? std::string() : keyPath.substr(0, separator);
}

}  // namespace helper
