// Decodes each input as a string file of a language and loads it as the
// run does: the first two bytes are the Windows language id (little end
// first), which chooses the code page, the rest is the file. Every text the
// decoding and the loaded profile give must be UTF-8.
#include "machine/paths.h"
#include "machine/testing/temp_root.h"
#include "profile/code_page.h"
#include "profile/profile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

namespace {

constexpr const char* kStringFile = "C:\\data\\String\\Lang_XX.str";

void WriteStringFile(std::string_view text)
{
    static const TempRoot root;  // removed when the process exits
    const std::filesystem::path host = machine::ToHostPath(kStringFile);
    std::filesystem::create_directories(host.parent_path());
    std::ofstream(host, std::ios::binary | std::ios::trunc).write(text.data(), std::streamsize(text.size()));
}

void RequireUtf8(std::string_view text)
{
    if (!code_page::IsValidUtf8(text))
        std::abort();
}

void ReadEveryValue(CProfile& profile)
{
    std::string value(16384, '\0');  // a value of the run's 16 KB buffer
    for (const SECTION_LIST* section = profile.Sections().FindSection(nullptr); section != nullptr;
         section = section->next) {
        RequireUtf8(section->name);
        for (const LINE_LIST* line = section->lines; line != nullptr; line = line->next) {
            RequireUtf8(line->key);
            if (profile.GetString(section->name, line->key, value.data(), static_cast<unsigned long>(value.size()),
                                  true) == 0)
                RequireUtf8(value.c_str());
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const uint16_t languageId = static_cast<uint16_t>(data[0] | data[1] << 8);
    const unsigned codePage = code_page::OfLanguage(languageId);
    const std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);

    RequireUtf8(code_page::ToUtf8(text, codePage));
    RequireUtf8(code_page::FromCodePage(text, codePage));

    WriteStringFile(text);
    CProfile profile;
    profile.SetCodePage(codePage);
    profile.Create(kStringFile);
    ReadEveryValue(profile);
    return 0;
}
