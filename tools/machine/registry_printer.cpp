/*
 * Prints a registry key tree as indented text by walking it depth first. PrintRegistryTree opens
 * the top key, and PrintKey writes a key's label, then its values through FormatValue, then calls
 * itself for the subkeys one level deeper.
 */
#include "registry_printer.h"

#include "machine/reg_key.h"

#include <cstring>
#include <vector>

namespace {

struct Value {
    std::string name;
    uint32_t type = 0;
    std::string data;
};

std::vector<std::string> Subkeys(MKEY key)
{
    std::vector<std::string> names;
    char name[512];
    for (uint32_t i = 0;; ++i) {
        // The call replaces size with the name's length, so it must be reset to the full buffer on
        // each round.
        uint32_t size = sizeof name;
        if (MachineRegEnumKey(key, i, name, &size) != 0)
            return names;
        names.emplace_back(name, size);
    }
}

std::vector<Value> Values(MKEY key)
{
    uint32_t maxData = 0;
    MachineRegQueryInfoKey(key, nullptr, nullptr, nullptr, nullptr, &maxData);
    std::vector<Value> values;
    // Sized once for the key's largest value; the extra byte keeps the buffer from being empty
    // when the key holds no data.
    std::string data(maxData + 1, '\0');
    char name[16384];
    for (uint32_t i = 0;; ++i) {
        uint32_t nameSize = sizeof name, type = 0, dataSize = static_cast<uint32_t>(data.size());
        if (MachineRegEnumValue(key, i, name, &nameSize, &type, data.data(), &dataSize) != 0)
            return values;
        values.push_back({std::string(name, nameSize), type, data.substr(0, dataSize)});
    }
}

// Depth 1 indents the key by two spaces and its values by four. A subkey that can't be opened is
// left out and its siblings still follow.
void PrintKey(std::FILE* out, MKEY key, const std::string& label, int depth)
{
    std::fprintf(out, "%*s%s\n", depth * 2, "", label.c_str());
    for (const Value& value : Values(key))
        std::fprintf(out, "%*s\"%s\"=%s\n", depth * 2 + 2, "", value.name.c_str(),
                     FormatValue(value.type, value.data).c_str());
    for (const std::string& name : Subkeys(key)) {
        machine::RegKey child;
        if (child.Open(key, name.c_str()) == 0)
            PrintKey(out, child.get(), name, depth + 1);
    }
}

}  // namespace

std::string FormatValue(uint32_t type, const std::string& data)
{
    char text[32];
    switch (type) {
    case MREG_SZ:
    case MREG_EXPAND_SZ:
        return "\"" + data + "\"";
    case MREG_DWORD:
        // A number of any other length can't be shown as a dword, so it falls through to the hex
        // form with its type number in brackets.
        if (data.size() == 4) {
            uint32_t number = 0;
            std::memcpy(&number, data.data(), 4);
            std::snprintf(text, sizeof text, "dword:%08x", number);
            return text;
        }
        [[fallthrough]];
    default: {
        std::string hex = type == MREG_BINARY ? "hex:" : "hex(" + std::to_string(type) + "):";
        for (size_t i = 0; i < data.size(); ++i) {
            // Without the cast to unsigned char, a byte such as 0xFF could be sign-extended and
            // print as ffffffff.
            std::snprintf(text, sizeof text, i ? ",%02x" : "%02x", static_cast<unsigned char>(data[i]));
            hex += text;
        }
        return hex;
    }
    }
}

uint32_t PrintRegistryTree(std::FILE* out, MKEY root, const std::string& rootName, const std::string& path)
{
    machine::RegKey key;
    if (uint32_t error = key.Open(root, path.c_str()))
        return error;
    PrintKey(out, key.get(), path.empty() ? rootName : rootName + "\\" + path, 0);
    return 0;
}
