// One command of the installer: a command type name and five parameter
// texts, each held to the 16 KB a command field may take.
#pragma once

#include <array>
#include <cstddef>
#include <string>

struct CommandRecord {
    static constexpr size_t kFieldSize = 16384;  // bytes, with the closing NUL
    static constexpr size_t kParamCount = 5;

    std::string type;
    std::array<std::string, kParamCount> params;

    // Stores a field cut to what the fixed field holds.
    static std::string Field(std::string text)
    {
        if (text.size() >= kFieldSize)
            text.resize(kFieldSize - 1);
        return text;
    }

    void Clear()
    {
        type.clear();
        for (std::string& param : params)
            param.clear();
    }
};
