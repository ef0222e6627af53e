// Test access to the profile: real files in a private temporary directory,
// and the protected steps of loading and of the typed values, which are
// tested on their own, reached through a subclass.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "machine/paths.h"
#include "machine/root.h"
#include "machine/testing/temp_root.h"
#include "profile/profile.h"

class TestProfile : public CProfile {
public:
    using CProfile::ConvertDefinedString;
    using CProfile::GetStringValue;
    using CProfile::IsSection;
    using CProfile::LoadFile;
    using CProfile::Parsing;
    using CProfile::ProcessData;
    using CProfile::ReadOneLine;
    using CProfile::StringToDword;
};

class ProfileFiles : public ::testing::Test {
protected:
    std::string Write(std::string_view name, std::string_view content)
    {
        const std::filesystem::path path = m_directory / name;
        std::ofstream(path, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
        return Machine(path);
    }

    static std::string Read(const std::string& path)
    {
        std::ifstream in(machine::ToHostPath(path), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    // Loads the text as a profile file.
    TestProfile& Load(std::string_view content, std::string_view defined = {})
    {
        const std::string path = Write("main.zni", content);
        const std::string definedPath = defined.empty() ? std::string() : Write("defined.dat", defined);
        m_profile.Create(path.c_str(), definedPath.empty() ? nullptr : definedPath.c_str());
        return m_profile;
    }

    // The machine's name for a host file.
    static std::string Machine(const std::filesystem::path& host) { return machine::ToWindowsPath(host); }

    TempRoot m_root;
    const std::filesystem::path m_directory = machine::RootDirectory() / "drive_c";
    TestProfile m_profile;
};

// The keys of a section, in order.
inline std::vector<std::string> Keys(const CSectionList& list, const char* section)
{
    std::vector<std::string> keys;
    for (int i = 0; LINE_LIST* line = list.FindKey(list.FindSection(section), i); ++i)
        keys.emplace_back(line->key);
    return keys;
}

// The section names, in order.
inline std::vector<std::string> Sections(const CSectionList& list)
{
    std::vector<std::string> names;
    for (SECTION_LIST* section = list.FindSection(nullptr); section != nullptr; section = section->next)
        names.emplace_back(section->name);
    return names;
}

// Splits a NUL-separated list ended by an empty string.
inline std::vector<std::string> SplitList(const char* buffer)
{
    std::vector<std::string> items;
    for (const char* item = buffer; *item != '\0'; item += items.back().size() + 1)
        items.emplace_back(item);
    return items;
}

// The whole list in one line: "[Section]key=value;key;…" per section.
inline std::string Dump(const CSectionList& list)
{
    std::string out;
    for (SECTION_LIST* section = list.FindSection(nullptr); section != nullptr; section = section->next) {
        out += "[" + std::string(section->name) + "]";
        for (LINE_LIST* line = section->lines; line != nullptr; line = line->next) {
            out += line->key;
            if (line->value[0] != '\0')
                out += "=" + std::string(line->value);
            out += ";";
        }
    }
    return out;
}
