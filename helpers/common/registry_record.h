// Values of registry keys, read and written one at a time through the
// machine's registry store. Key paths may begin with a root name
// ("HKEY_CURRENT_USER\...", "HKCU\..."); without one they are below
// HKEY_LOCAL_MACHINE, where the installer keeps its records.
#pragma once

#include "machine/registry.h"

#include <cstdint>
#include <optional>
#include <string>

namespace helper {

struct KeyPath {
    MKEY root;
    std::string path;
};

KeyPath SplitRoot(const std::string& keyPath);

// A text value (its terminating zeros dropped), or nothing when the key or
// value is missing or holds no text.
std::optional<std::string> ReadText(const std::string& keyPath, const char* name);
// A number value, or nothing when missing or not a number.
std::optional<uint32_t> ReadNumber(const std::string& keyPath, const char* name);
bool KeyExists(const std::string& keyPath);
bool ValueExists(const std::string& keyPath, const char* name);

// Create the key when missing and write the value.
bool WriteText(const std::string& keyPath, const char* name, const std::string& text);
bool WriteNumber(const std::string& keyPath, const char* name, uint32_t number);
bool DeleteValue(const std::string& keyPath, const char* name);

// The key above `keyPath` ("A\B\C" -> "A\B"); empty when there is none.
std::string ParentKey(const std::string& keyPath);

}  // namespace helper
