// An owned registry key handle for C++ callers of the registry store.
#pragma once

#include "machine/registry.h"

#include <utility>

namespace machine {

class RegKey {
public:
    RegKey() = default;
    explicit RegKey(MKEY key) : key_(key) {}
    RegKey(RegKey&& other) noexcept : key_(std::exchange(other.key_, nullptr)) {}
    RegKey& operator=(RegKey&& other) noexcept
    {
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

    void Close()
    {
        if (key_)
            MachineRegCloseKey(std::exchange(key_, nullptr));
    }

private:
    template <class OpenFn>
    uint32_t Reset(OpenFn open, MKEY parent, const char* path)
    {
        Close();
        return open(parent, path, &key_);
    }

    MKEY key_ = nullptr;
};

}  // namespace machine
