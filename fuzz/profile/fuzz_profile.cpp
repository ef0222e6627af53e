// Feeds arbitrary bytes to the profile loader as a file, then walks
// everything that was loaded: section and key listings of both classes,
// typed getters and defined-string expansion.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "machine/paths.h"
#include "profile/profile.h"

namespace {

// One file per fuzzing process, so parallel jobs do not share it.
const std::filesystem::path& InputHostPath()
{
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("fuzz_profile_" + std::to_string(getpid()) + ".zni");
    return path;
}

// The loader reads Windows-form paths: a bare "/tmp/..." would be taken as
// a folder of drive C: and never found.
const std::string& InputPath()
{
    static const std::string path = machine::ToWindowsPath(InputHostPath());
    return path;
}

void WriteInput(const uint8_t* data, size_t size)
{
    std::ofstream out(InputHostPath(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void ReadEveryLine(CProfile& profile, const SECTION_LIST* section, std::string& buffer)
{
    const unsigned long length = static_cast<unsigned long>(buffer.size());
    unsigned long needed = length;
    unsigned long count = 0;
    profile.Sections().GetAllKey(section->name, buffer.data(), &needed, &count);
    needed = 7;
    profile.Sections().GetAllKey(section->name, buffer.data(), &needed, &count);
    profile.GetAllKey(section->name, buffer.data(), length, false);
    profile.GetAllKey(section->name, buffer.data(), 13, true);

    for (const LINE_LIST* line = section->lines; line != nullptr; line = line->next) {
        DWORD number = 0;
        DWORD colour = 0;
        SIZE size{};
        POINT point{};
        RECT rect{};
        profile.GetString(section->name, line->key, buffer.data(), length, true);
        profile.GetString(section->name, line->key, buffer.data(), 5, false);
        profile.GetDword(section->name, line->key, &number);
        profile.GetControl(section->name, line->key, &size);
        profile.GetControl(section->name, line->key, &point);
        profile.GetControl(section->name, line->key, &colour);
        profile.GetControl(section->name, line->key, &rect);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    WriteInput(data, size);
    // The same bytes serve as the profile and as its defined-strings file.
    CProfile profile;
    profile.Create(InputPath().c_str(), InputPath().c_str());

    std::string buffer(8192, '\0');
    profile.GetSectionName(buffer.data(), static_cast<unsigned long>(buffer.size()), true);
    profile.GetSectionName(buffer.data(), 9, false);
    for (const SECTION_LIST* section = profile.Sections().FindSection(nullptr); section != nullptr;
         section = section->next)
        ReadEveryLine(profile, section, buffer);
    return 0;
}
