// The C interface of the registry store: handles, buffers and sizes in the
// manner of the Windows registry calls.
#include "machine/registry.h"

#include "machine/error_boundary.h"
#include "machine/errors.h"
#include "machine/registry_roots.h"
#include "registry_store.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

using machine::detail::RegistryStore;
using machine::detail::StoredValue;

namespace {

// A handle as the store sees it: either one of ours or a predefined root,
// which always means the root of the current machine. The store is held
// for the call, so a handle closed by another thread meanwhile stays safe.
struct ResolvedKey {
    std::shared_ptr<RegistryStore> store;
    int64_t id = 0;
};

// The open keys. A handle is never a pointer: it carries a slot number
// and that slot's generation, so a handle that was closed (and its slot
// reused), forged or never ours is told apart from a live one and answered
// with 6. Generations start above 0 and sit in the upper 32 bits, so no
// handle is null or equal to a predefined root.
class HandleTable {
public:
    MKEY Add(std::shared_ptr<RegistryStore> store, int64_t id)
    {
        std::lock_guard lock(mutex_);
        uint32_t slot;
        if (free_.empty()) {
            slot = static_cast<uint32_t>(slots_.size());
            slots_.emplace_back();
        } else {
            slot = free_.back();
            free_.pop_back();
        }
        Slot& entry = slots_[slot];
        entry.live = true;
        entry.key = {std::move(store), id};
        return Encode(slot, entry.generation);
    }

    bool Find(MKEY handle, ResolvedKey& out)
    {
        std::lock_guard lock(mutex_);
        const Slot* entry = Live(handle);
        if (!entry)
            return false;
        out = entry->key;
        return true;
    }

    bool Remove(MKEY handle)
    {
        std::shared_ptr<RegistryStore> released;  // let go after the lock
        std::lock_guard lock(mutex_);
        Slot* entry = Live(handle);
        if (!entry)
            return false;
        released = std::move(entry->key.store);
        entry->key = {};
        entry->live = false;
        if (++entry->generation == 0)
            entry->generation = 1;
        free_.push_back(static_cast<uint32_t>(entry - slots_.data()));
        return true;
    }

private:
    struct Slot {
        uint32_t generation = 1;
        bool live = false;
        ResolvedKey key;
    };

    static MKEY Encode(uint32_t slot, uint32_t generation)
    {
        return reinterpret_cast<MKEY>(static_cast<uintptr_t>(generation) << 32 | slot);
    }

    Slot* Live(MKEY handle)
    {
        const auto raw = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle));
        const auto slot = static_cast<uint32_t>(raw);
        const auto generation = static_cast<uint32_t>(raw >> 32);
        if (slot >= slots_.size() || !slots_[slot].live || slots_[slot].generation != generation)
            return nullptr;
        return &slots_[slot];
    }

    std::mutex mutex_;
    std::vector<Slot> slots_;
    std::vector<uint32_t> free_;
};

static_assert(sizeof(uintptr_t) == 8, "handles carry a slot and a generation in 64 bits");

HandleTable& Handles()
{
    static HandleTable* table = new HandleTable;  // outlives every static destructor that may close keys
    return *table;
}

bool Resolve(MKEY key, ResolvedKey& out)
{
    if (const machine::RegistryRoot* root = machine::FindRegistryRoot(key)) {
        out.store = RegistryStore::ForCurrentRoot();
        out.id = RegistryStore::RootKeyId(root->handle);
        return true;
    }
    return Handles().Find(key, out);
}

// Runs one call of the interface: no exception leaves it.
template <class Work>
uint32_t Guarded(Work&& work) noexcept
{
    return machine::ErrorBoundary(machine::kRegistryIoFailed, std::forward<Work>(work));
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

// A value's type and data for the caller; either pointer may be null.
uint32_t AnswerValue(const StoredValue& value, uint32_t* type, void* data, uint32_t* dataSize)
{
    if (type)
        *type = value.type;
    return CopyOut(value, data, dataSize);
}

// The bytes a caller hands in: null data is only taken with size 0.
bool TakeData(const void* data, uint32_t dataSize, std::string_view& bytes)
{
    if (!data && dataSize)
        return false;
    bytes = std::string_view(static_cast<const char*>(data), data ? dataSize : 0);
    return true;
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
    if (!result)
        return machine::kInvalidParameter;
    *result = nullptr;
    ResolvedKey resolved;
    if (!Resolve(parent, resolved))
        return machine::kInvalidHandle;
    int64_t id = 0;
    if (uint32_t error = resolved.store->OpenKey(resolved.id, OrEmpty(path), create, id))
        return error;
    *result = Handles().Add(std::move(resolved.store), id);
    return machine::kSuccess;
}

}  // namespace

extern "C" {

uint32_t MachineRegOpenKey(MKEY parent, const char* path, MKEY* result)
{
    return Guarded([&]() -> uint32_t { return OpenOrCreate(parent, path, result, false); });
}

uint32_t MachineRegCreateKey(MKEY parent, const char* path, MKEY* result)
{
    return Guarded([&]() -> uint32_t { return OpenOrCreate(parent, path, result, true); });
}

uint32_t MachineRegCloseKey(MKEY key)
{
    return Guarded([&]() -> uint32_t {
        if (machine::FindRegistryRoot(key))
            return machine::kSuccess;  // predefined roots are never opened
        return Handles().Remove(key) ? machine::kSuccess : machine::kInvalidHandle;
    });
}

uint32_t MachineRegDeleteKey(MKEY parent, const char* path)
{
    return Guarded([&]() -> uint32_t {
        ResolvedKey resolved;
        if (!Resolve(parent, resolved))
            return machine::kInvalidHandle;
        return resolved.store->DeleteKey(resolved.id, OrEmpty(path));
    });
}

uint32_t MachineRegQueryInfoKey(MKEY key, uint32_t* subkeys, uint32_t* values, uint32_t* maxSubkeyLen,
                                uint32_t* maxValueNameLen, uint32_t* maxValueLen)
{
    return Guarded([&]() -> uint32_t {
        ResolvedKey resolved;
        if (!Resolve(key, resolved))
            return machine::kInvalidHandle;
        machine::detail::KeyInfo info;
        if (uint32_t error = resolved.store->QueryInfo(resolved.id, info))
            return error;
        for (auto [out, in] : {std::pair{subkeys, info.subkeys}, {values, info.values},
                               {maxSubkeyLen, info.maxSubkeyLen}, {maxValueNameLen, info.maxValueNameLen},
                               {maxValueLen, info.maxValueLen}})
            if (out)
                *out = in;
        return machine::kSuccess;
    });
}

uint32_t MachineRegEnumKey(MKEY key, uint32_t index, char* name, uint32_t* nameSize)
{
    return Guarded([&]() -> uint32_t {
        ResolvedKey resolved;
        if (!Resolve(key, resolved))
            return machine::kInvalidHandle;
        std::string found;
        if (uint32_t error = resolved.store->EnumKey(resolved.id, index, found))
            return error;
        return CopyName(found, name, nameSize);
    });
}

uint32_t MachineRegEnumValue(MKEY key, uint32_t index, char* name, uint32_t* nameSize, uint32_t* type,
                             void* data, uint32_t* dataSize)
{
    return Guarded([&]() -> uint32_t {
        ResolvedKey resolved;
        if (!Resolve(key, resolved))
            return machine::kInvalidHandle;
        StoredValue value;
        if (uint32_t error = resolved.store->EnumValue(resolved.id, index, value))
            return error;
        if (name || nameSize)
            if (uint32_t error = CopyName(value.name, name, nameSize))
                return error;
        return AnswerValue(value, type, data, dataSize);
    });
}

uint32_t MachineRegQueryValue(MKEY key, const char* name, uint32_t* type, void* data, uint32_t* dataSize)
{
    return Guarded([&]() -> uint32_t {
        ResolvedKey resolved;
        if (!Resolve(key, resolved))
            return machine::kInvalidHandle;
        StoredValue value;
        if (uint32_t error = resolved.store->QueryValue(resolved.id, OrEmpty(name), value))
            return error;
        return AnswerValue(value, type, data, dataSize);
    });
}

uint32_t MachineRegSetValue(MKEY key, const char* name, uint32_t type, const void* data, uint32_t dataSize)
{
    return Guarded([&]() -> uint32_t {
        std::string_view bytes;
        if (!TakeData(data, dataSize, bytes))
            return machine::kInvalidParameter;
        ResolvedKey resolved;
        if (!Resolve(key, resolved))
            return machine::kInvalidHandle;
        return resolved.store->SetValue(resolved.id, OrEmpty(name), type, bytes);
    });
}

uint32_t MachineRegDeleteValue(MKEY key, const char* name)
{
    return Guarded([&]() -> uint32_t {
        ResolvedKey resolved;
        if (!Resolve(key, resolved))
            return machine::kInvalidHandle;
        return resolved.store->DeleteValue(resolved.id, OrEmpty(name));
    });
}

uint32_t MachineRegGetValue(MKEY key, const char* subKey, const char* name, uint32_t* type, void* data,
                            uint32_t* dataSize)
{
    return Guarded([&]() -> uint32_t {
        ResolvedKey resolved;
        if (!Resolve(key, resolved))
            return machine::kInvalidHandle;
        StoredValue value;
        if (uint32_t error = resolved.store->ReadValue(resolved.id, OrEmpty(subKey), OrEmpty(name), value))
            return error;
        return AnswerValue(value, type, data, dataSize);
    });
}

uint32_t MachineRegSetKeyValue(MKEY key, const char* subKey, const char* name, uint32_t type,
                               const void* data, uint32_t dataSize)
{
    return Guarded([&]() -> uint32_t {
        std::string_view bytes;
        if (!TakeData(data, dataSize, bytes))
            return machine::kInvalidParameter;
        ResolvedKey resolved;
        if (!Resolve(key, resolved))
            return machine::kInvalidHandle;
        return resolved.store->WriteValue(resolved.id, OrEmpty(subKey), OrEmpty(name), type, bytes);
    });
}

uint32_t MachineRegEraseDeleted(void)
{
    return Guarded([&]() -> uint32_t { return RegistryStore::ForCurrentRoot()->EraseDeleted(); });
}

uint32_t MachineRegSetKeySecurity(MKEY key)
{
    return Guarded([&]() -> uint32_t {
        ResolvedKey resolved;
        return Resolve(key, resolved) ? machine::kNotSupported : machine::kInvalidHandle;
    });
}

}  // extern "C"
