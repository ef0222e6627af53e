// Reading keys and values of the registry store in the sizes the registry
// utility works with: names through 260 bytes, data through 4096 bytes.
#pragma once

#include "machine/error_boundary.h"
#include "machine/errors.h"
#include "machine/registry.h"
#include "profile/text.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace registry_detail {

constexpr uint32_t kNameBufferSize = 260;
constexpr uint32_t kDataBufferSize = 4096;

struct KeyCounts {
    uint32_t subkeys = 0;
    uint32_t values = 0;
};

struct ValueEntry {
    std::string name;
    uint32_t type = MREG_NONE;
    std::string data;  // raw bytes as stored
};

using profile_text::IsEmpty;

// Runs the work of one CRegistry operation: no exception leaves it.
template <class Work>
uint32_t Guarded(Work&& work) noexcept
{
    return machine::ErrorBoundary(machine::kRegistryIoFailed, std::forward<Work>(work));
}

// "path\name"; a path that already ends in "\" only gets the name.
std::string JoinKeyPath(std::string_view path, std::string_view name);

uint32_t CountSubkeysAndValues(MKEY key, KeyCounts& counts);
uint32_t EnumSubkeyName(MKEY key, uint32_t index, std::string& name);
// On 234 (data longer than 4096 bytes) the name and type are filled in
// when the name fit.
uint32_t EnumValue(MKEY key, uint32_t index, ValueEntry& value);

// A text value's characters: the data up to its first NUL.
std::string TextOf(std::string_view data);
// A number value; missing bytes count as zero.
uint32_t NumberOf(std::string_view data);

}  // namespace registry_detail
