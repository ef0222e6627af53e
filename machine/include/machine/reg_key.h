// An owned registry key handle for C++ callers of the registry store.
#pragma once

#include "machine/registry.h"

#include <string>
#include <utility>
#include <vector>

namespace machine {

// Holds at most one handle and closes it on destruction, reassignment or reopening. Moves hand the
// handle over and leave the source null. Open and Create share Reset and return the store's error
// number.
class RegKey {
public:
    RegKey() = default;
    explicit RegKey(MKEY key) : key_(key) {}
    RegKey(RegKey&& other) noexcept : key_(std::exchange(other.key_, nullptr)) {}
    RegKey& operator=(RegKey&& other) noexcept
    {
        // Without this test a self-move would close the key and leave null.
        if (this != &other) {
            Close();
            key_ = std::exchange(other.key_, nullptr);
        }
        return *this;
    }
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;
    ~RegKey() { Close(); }

    uint32_t Open(MKEY parent, const char* path) { return Reset(MachineRegOpenKey, parent, path); }
    uint32_t Create(MKEY parent, const char* path) { return Reset(MachineRegCreateKey, parent, path); }

    MKEY get() const { return key_; }
    explicit operator bool() const { return key_ != nullptr; }

    // The names of the key's subkeys, in the store's order.
    std::vector<std::string> SubkeyNames() const
    {
        std::vector<std::string> names;
        for (uint32_t index = 0;; ++index) {
            char name[256] = {};
            // Set anew each round, since the call overwrites it with the name's length.
            uint32_t size = sizeof name;
            // Any error ends the list, not just 259.
            if (MachineRegEnumKey(key_, index, name, &size) != 0)
                return names;
            names.emplace_back(name, size);
        }
    }

    void Close()
    {
        if (key_)
            MachineRegCloseKey(std::exchange(key_, nullptr));
    }

private:
    template <class OpenFn>
    uint32_t Reset(OpenFn open, MKEY parent, const char* path)
    {
        // The old key is gone even when the open fails; `parent` must not be this object's own
        // handle.
        Close();
        return open(parent, path, &key_);
    }

    MKEY key_ = nullptr;
};

}  // namespace machine
