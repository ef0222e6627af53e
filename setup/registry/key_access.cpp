/*
 * Turns the raw registry calls into strings, counts and plain numbers, passing each error number
 * back unchanged. Names and data are read into fixed-size buffers and cut to what those hold.
 * Reading and converting are separate steps: an entry keeps its raw bytes until the caller picks
 * TextOf or NumberOf by type.
 */
#include "registry/key_access.h"

#include <algorithm>
#include <cstring>

namespace registry_detail {

std::string JoinKeyPath(std::string_view path, std::string_view name)
{
    std::string joined(path);
    if (joined.empty() || joined.back() != '\\')
        joined += '\\';
    joined += name;
    return joined;
}

uint32_t CountSubkeysAndValues(MKEY key, KeyCounts& counts)
{
    return MachineRegQueryInfoKey(key, &counts.subkeys, &counts.values, nullptr, nullptr,
                                  nullptr);
}

uint32_t EnumSubkeyName(MKEY key, uint32_t index, std::string& name)
{
    char buffer[kNameBufferSize] = {};
    uint32_t size = sizeof buffer;
    if (uint32_t error = MachineRegEnumKey(key, index, buffer, &size))
        return error;
    // Leaves room for the terminating zero: a reported size of 260 is cut to 259 characters.
    name.assign(buffer, std::min<uint32_t>(size, sizeof buffer - 1));
    return 0;
}

uint32_t EnumValue(MKEY key, uint32_t index, ValueEntry& value)
{
    char name[kNameBufferSize] = {};
    uint32_t nameSize = sizeof name;
    std::string data(kDataBufferSize, '\0');
    uint32_t dataSize = kDataBufferSize;
    const uint32_t error =
        MachineRegEnumValue(key, index, name, &nameSize, &value.type, data.data(), &dataSize);
    // A name that fit comes back also when the data did not.
    if (error == 0 || (error == machine::kMoreData && nameSize < sizeof name))
        value.name.assign(name, std::min<uint32_t>(nameSize, sizeof name - 1));
    if (error)
        return error;
    data.resize(std::min(dataSize, kDataBufferSize));
    value.data = std::move(data);
    return 0;
}

std::string TextOf(std::string_view data)
{
    return std::string(data.substr(0, data.find('\0')));
}

uint32_t NumberOf(std::string_view data)
{
    uint32_t number = 0;
    // Copies at most four bytes over a zeroed number, so short data leaves the rest zero and
    // longer data is ignored past the fourth byte.
    std::memcpy(&number, data.data(), std::min(data.size(), sizeof number));
    return number;
}

}  // namespace registry_detail
