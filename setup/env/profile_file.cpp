#include "env/profile_file.h"

#include "env/env_text.h"
#include "env/install_env.h"
#include "profile/text.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace {

constexpr const char* kMessagesSection = "MESSAGES";

// The text cut to what a 16 KB value buffer holds.
void CutToValueSize(std::string& text)
{
    if (text.size() >= CProfileFile::kValueSize)
        text = std::string(profile_text::CutAtBoundary(text, CProfileFile::kValueSize - 1));
}

bool ReadRaw(CProfile& profile, const char* section, const char* key, bool escapes,
             std::string& value)
{
    // One buffer per thread: a page's set-up reads thousands of values,
    // and a fresh 16 KB buffer for each costs more than the reading.
    thread_local std::vector<char> buffer(CProfileFile::kValueSize, '\0');
    buffer[0] = '\0';
    if (profile.GetString(section, key, buffer.data(), static_cast<unsigned long>(buffer.size()),
                          escapes) != 0)
        return false;
    value.assign(buffer.data());
    return true;
}

// The n of a key `prefix`n, saturating at the largest DWORD; nothing for
// any other key.
std::optional<DWORD> KeyNumber(std::string_view key, std::string_view prefix)
{
    if (key.size() <= prefix.size() || !profile_text::EqualNoCase(key.substr(0, prefix.size()), prefix))
        return std::nullopt;
    uint64_t number = 0;
    for (const char digit : key.substr(prefix.size())) {
        if (digit < '0' || digit > '9')
            return std::nullopt;
        number = std::min<uint64_t>(number * 10 + static_cast<uint64_t>(digit - '0'), UINT32_MAX);
    }
    return static_cast<DWORD>(number);
}

}  // namespace

CProfileFile::CProfileFile(const CInstallEnv& env) : env_(env) {}

bool CProfileFile::Open(const std::string& file, const std::string& definedFile,
                        const std::string& messageFile, bool escapes)
{
    definedFilePath_ = definedFile;
    if (!file.empty()) {
        sectionWords_.reset();
        main_.Create(file.c_str(), definedFile.c_str());
        filePath_ = file;
        loaded_ = true;
    }
    if (!messageFile.empty())
        ReloadMessages(messageFile);
    escapes_ = escapes;
    return loaded_;
}

bool CProfileFile::ReloadMessages(const std::string& file)
{
    message_.Reload(file.c_str(), definedFilePath_.c_str());
    messageFilePath_ = file;
    messageLoaded_ = true;
    return true;
}

bool CProfileFile::Reload(const std::string& file)
{
    sectionWords_.reset();
    main_.Reload(file.c_str(), definedFilePath_.c_str());
    filePath_ = file;
    loaded_ = true;
    return true;
}

void CProfileFile::ReplaceMessages(std::string& text) const
{
    size_t open = text.find('@');
    while (open != std::string::npos) {
        const size_t close = text.find('@', open + 1);
        if (close == std::string::npos)
            break;
        const std::string key = text.substr(open + 1, close - open - 1);
        std::string message;
        if (!key.empty() && ReadRaw(message_, kMessagesSection, key.c_str(), true, message)) {
            profile_text::ReplaceAll(text, "@" + key + "@", message);
            // A message may itself name messages; the cut keeps that finite.
            CutToValueSize(text);
        }
        open = close + 1 < text.size() ? text.find('@', close + 1) : std::string::npos;
    }
}

bool CProfileFile::GetString(const char* section, const char* key, std::string& value,
                             bool expand, uint16_t languageId, const std::string& languageAbbr,
                             const std::string& languageDir) const
{
    if (!loaded_)
        return false;
    std::string text;
    if (!ReadRaw(main_, section, key, escapes_, text))
        return false;
    if (messageLoaded_)
        ReplaceMessages(text);
    if (expand && !env_.Options().remoteInstall)
        text = env_.ExpandMacros(text, languageId, languageAbbr, languageDir);
    CutToValueSize(text);
    value = std::move(text);
    return true;
}

bool CProfileFile::GetKeyList(const char* section, std::vector<std::string>& entries,
                              uint16_t languageId, const std::string& languageAbbr,
                              const std::string& languageDir) const
{
    entries.clear();
    if (env_.Options().remoteInstall)
        return true;
    std::vector<char> buffer(kValueSize, '\0');
    if (main_.GetAllKey(section, buffer.data(), static_cast<unsigned long>(buffer.size()), false) !=
        0)
        return false;
    size_t used = 0;
    for (const char* entry = buffer.data(); *entry; entry += std::string_view(entry).size() + 1) {
        std::string text = entry;
        if (messageLoaded_)
            ReplaceMessages(text);
        text = env_.ExpandMacros(text, languageId, languageAbbr, languageDir);
        if (used + text.size() + 1 >= kValueSize)
            break;
        used += text.size() + 1;
        entries.push_back(std::move(text));
    }
    return true;
}

std::vector<DWORD> CProfileFile::NumberedKeys(const char* section, std::string_view prefix) const
{
    const SECTION_LIST* found = profile_text::IsEmpty(section) ? nullptr : main_.Sections().FindSection(section);
    std::vector<DWORD> numbers;
    for (const LINE_LIST* line = found ? found->lines : nullptr; line != nullptr; line = line->next)
        if (const std::optional<DWORD> number = KeyNumber(line->key, prefix))
            numbers.push_back(*number);
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return numbers;
}

bool CProfileFile::GetNumber(const char* section, const char* key, DWORD& value) const
{
    return main_.GetDword(section, key, &value) == 0;
}

bool CProfileFile::GetSize(const char* section, const char* key, SIZE& value) const
{
    return main_.GetControl(section, key, &value) == 0;
}

bool CProfileFile::GetPoint(const char* section, const char* key, POINT& value) const
{
    return main_.GetControl(section, key, &value) == 0;
}

bool CProfileFile::GetRect(const char* section, const char* key, RECT& value) const
{
    return main_.GetControl(section, key, &value) == 0;
}

bool CProfileFile::GetColor(const char* section, const char* key, DWORD& value) const
{
    return main_.GetControl(section, key, &value) == 0;
}

bool CProfileFile::GetSectionList(std::string& names) const
{
    std::vector<char> buffer(kValueSize, '\0');
    if (main_.GetSectionName(buffer.data(), static_cast<unsigned long>(buffer.size()), false) != 0)
        return false;
    names.assign(buffer.data());
    return true;
}

const std::unordered_set<std::string>& CProfileFile::SectionWords() const
{
    if (!sectionWords_) {
        sectionWords_.emplace();
        std::string names;
        GetSectionList(names);
        size_t start = 0;
        while (start < names.size()) {
            size_t end = names.find(' ', start);
            if (end == std::string::npos)
                end = names.size();
            if (end > start)
                sectionWords_->insert(UpperCase(names.substr(start, end - start)));
            start = end + 1;
        }
    }
    return *sectionWords_;
}

bool CProfileFile::HasSection(const std::string& name) const
{
    return SectionWords().count(UpperCase(name)) != 0;
}

// Candidates from the most specific down: every choice of the parts
// platform key, language, and the connection literals that the options
// switch on, keeping their order, the plain base name last.
bool CProfileFile::FindPlatformSection(const std::string& base, std::string& result) const
{
    const std::unordered_set<std::string>& names = SectionWords();
    if (names.empty())
        return false;

    std::vector<std::string> parts = {env_.Paths().osDefine, env_.Language().abbreviation};
    if (env_.Options().network)
        parts.push_back("NETWORK");
    if (env_.Options().usbOnly)
        parts.push_back("USB");

    const unsigned count = static_cast<unsigned>(parts.size());
    for (unsigned mask = (1u << count); mask-- > 0;) {
        std::string candidate = base;
        for (unsigned part = 0; part < count; ++part)
            if (mask & (1u << (count - 1 - part)))
                candidate += "." + parts[part];
        candidate = UpperCase(candidate);
        if (names.count(candidate) != 0) {
            result = candidate;
            return true;
        }
    }
    return false;
}
