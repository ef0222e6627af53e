// The C interface of the registry store: handles, buffers and sizes in the
// manner of the Windows registry calls.
#include "machine/registry.h"

#include "machine/errors.h"
#include "registry_store.h"

#include <cstring>

using machine::detail::RegistryStore;
using machine::detail::StoredValue;

struct MachineKey {
    std::shared_ptr<RegistryStore> store;
    int64_t id;
};

namespace {

// A handle as the store sees it: either one of ours or a predefined root,
// which always means the root of the current machine.
struct ResolvedKey {
    RegistryStore* store = nullptr;
    std::shared_ptr<RegistryStore> owner;
    int64_t id = 0;
};

bool Resolve(MKEY key, ResolvedKey& out)
{
    const auto raw = reinterpret_cast<uintptr_t>(key);
    if (int64_t root = RegistryStore::RootKeyId(static_cast<uint32_t>(raw)); root && raw <= 0xFFFFFFFFu) {
        out.owner = RegistryStore::ForCurrentRoot();
        out.store = out.owner.get();
        out.id = root;
        return true;
    }
    if (!key)
        return false;
    out.store = key->store.get();
    out.id = key->id;
    return true;
}

bool IsString(uint32_t type) { return type == MREG_SZ || type == MREG_EXPAND_SZ || type == MREG_MULTI_SZ; }

// Copies data into a caller's buffer the way the registry calls do: the
// needed size always comes back, 234 when the buffer is too small, and text
// gets its terminating NUL when the caller left room for it.
uint32_t CopyOut(const StoredValue& value, void* data, uint32_t* dataSize)
{
    const auto size = static_cast<uint32_t>(value.data.size());
    if (!dataSize)
        return data ? machine::kInvalidParameter : machine::kSuccess;
    const uint32_t room = *dataSize;
    *dataSize = size;
    if (!data)
        return machine::kSuccess;
    if (room < size)
        return machine::kMoreData;
    std::memcpy(data, value.data.data(), size);
    if (IsString(value.type) && room > size)
        static_cast<char*>(data)[size] = '\0';
    return machine::kSuccess;
}

uint32_t CopyName(const std::string& name, char* buffer, uint32_t* size)
{
    if (!buffer || !size)
        return machine::kInvalidParameter;
    if (name.size() + 1 > *size)
        return machine::kMoreData;
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    *size = static_cast<uint32_t>(name.size());
    return machine::kSuccess;
}

const char* OrEmpty(const char* text) { return text ? text : ""; }

uint32_t OpenOrCreate(MKEY parent, const char* path, MKEY* result, bool create)
{
    ResolvedKey resolved;
    if (!result || !Resolve(parent, resolved))
        return machine::kInvalidParameter;
    *result = nullptr;
    int64_t id = 0;
    if (uint32_t error = resolved.store->OpenKey(resolved.id, OrEmpty(path), create, id))
        return error;
    auto store = resolved.owner ? resolved.owner : parent->store;
    *result = new MachineKey{std::move(store), id};
    return machine::kSuccess;
}

}  // namespace

extern "C" {

uint32_t MachineRegOpenKey(MKEY parent, const char* path, MKEY* result)
{
    return OpenOrCreate(parent, path, result, false);
}

uint32_t MachineRegCreateKey(MKEY parent, const char* path, MKEY* result)
{
    return OpenOrCreate(parent, path, result, true);
}

uint32_t MachineRegCloseKey(MKEY key)
{
    ResolvedKey resolved;
    if (!Resolve(key, resolved))
        return machine::kInvalidHandle;
    if (!resolved.owner)
        delete key;  // predefined roots are never allocated
    return machine::kSuccess;
}

uint32_t MachineRegDeleteKey(MKEY parent, const char* path)
{
    ResolvedKey resolved;
    if (!Resolve(parent, resolved))
        return machine::kInvalidParameter;
    return resolved.store->DeleteKey(resolved.id, OrEmpty(path));
}

uint32_t MachineRegQueryInfoKey(MKEY key, uint32_t* subkeys, uint32_t* values, uint32_t* maxSubkeyLen,
                                uint32_t* maxValueNameLen, uint32_t* maxValueLen)
{
    ResolvedKey resolved;
    if (!Resolve(key, resolved))
        return machine::kInvalidParameter;
    machine::detail::KeyInfo info;
    if (uint32_t error = resolved.store->QueryInfo(resolved.id, info))
        return error;
    for (auto [out, in] : {std::pair{subkeys, info.subkeys}, {values, info.values},
                           {maxSubkeyLen, info.maxSubkeyLen}, {maxValueNameLen, info.maxValueNameLen},
                           {maxValueLen, info.maxValueLen}})
        if (out)
            *out = in;
    return machine::kSuccess;
}

uint32_t MachineRegEnumKey(MKEY key, uint32_t index, char* name, uint32_t* nameSize)
{
    ResolvedKey resolved;
    if (!Resolve(key, resolved))
        return machine::kInvalidParameter;
    std::string found;
    if (uint32_t error = resolved.store->EnumKey(resolved.id, index, found))
        return error;
    return CopyName(found, name, nameSize);
}

uint32_t MachineRegEnumValue(MKEY key, uint32_t index, char* name, uint32_t* nameSize, uint32_t* type,
                             void* data, uint32_t* dataSize)
{
    ResolvedKey resolved;
    if (!Resolve(key, resolved))
        return machine::kInvalidParameter;
    StoredValue value;
    if (uint32_t error = resolved.store->EnumValue(resolved.id, index, value))
        return error;
    if (name || nameSize)
        if (uint32_t error = CopyName(value.name, name, nameSize))
            return error;
    if (type)
        *type = value.type;
    return CopyOut(value, data, dataSize);
}

uint32_t MachineRegQueryValue(MKEY key, const char* name, uint32_t* type, void* data, uint32_t* dataSize)
{
    ResolvedKey resolved;
    if (!Resolve(key, resolved))
        return machine::kInvalidParameter;
    StoredValue value;
    if (uint32_t error = resolved.store->QueryValue(resolved.id, OrEmpty(name), value))
        return error;
    if (type)
        *type = value.type;
    return CopyOut(value, data, dataSize);
}

uint32_t MachineRegSetValue(MKEY key, const char* name, uint32_t type, const void* data, uint32_t dataSize)
{
    ResolvedKey resolved;
    if (!Resolve(key, resolved) || (!data && dataSize))
        return machine::kInvalidParameter;
    std::string_view bytes(static_cast<const char*>(data), data ? dataSize : 0);
    return resolved.store->SetValue(resolved.id, OrEmpty(name), type, bytes);
}

uint32_t MachineRegDeleteValue(MKEY key, const char* name)
{
    ResolvedKey resolved;
    if (!Resolve(key, resolved))
        return machine::kInvalidParameter;
    return resolved.store->DeleteValue(resolved.id, OrEmpty(name));
}

uint32_t MachineRegSetKeySecurity(MKEY key)
{
    ResolvedKey resolved;
    return Resolve(key, resolved) ? machine::kNotSupported : machine::kInvalidParameter;
}

}  // extern "C"
