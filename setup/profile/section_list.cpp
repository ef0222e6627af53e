#include "profile/section_list.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "machine/errors.h"
#include "profile/text.h"

using profile_text::EqualNoCase;
using profile_text::TrimBlanks;

static_assert(offsetof(SECTION_LIST, lines) == offsetof(LINE_LIST, next),
              "a line is unlinked by writing through either record kind");

namespace {

constexpr std::string_view kNameLeftTrim = " \t\"[";
constexpr std::string_view kNameRightTrim = " \t\"]";

// Names and keys are stored cut at their limit, so they are looked up cut
// the same way.
std::string_view SectionName(const char* name)
{
    return profile_text::CutAtBoundary(profile_text::Trim(name, kNameLeftTrim, kNameRightTrim),
                                       kMaxNameLength);
}

std::string_view KeyName(std::string_view key)
{
    return profile_text::CutAtBoundary(TrimBlanks(key), kMaxNameLength);
}

struct KeyValue {
    std::string_view key;
    std::string_view value;
};

KeyValue SplitLine(std::string_view text)
{
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos)
        return {KeyName(text), {}};
    return {KeyName(text.substr(0, equals)), TrimBlanks(text.substr(equals + 1))};
}

template <std::size_t N>
void StoreCut(char (&field)[N], std::string_view text)
{
    profile_text::CopyCut(text, field, N);
}

bool IsEmpty(const char* text)
{
    return text == nullptr || *text == '\0';
}

}  // namespace

CSectionList::~CSectionList()
{
    Delete();
}

SECTION_LIST* CSectionList::AddSection(const char* name, const char* after)
{
    if (name == nullptr)
        return nullptr;
    const std::string_view trimmed = SectionName(name);
    if (trimmed.empty())
        return nullptr;
    if (SECTION_LIST* existing = FindSection(name))
        return existing;

    auto* section = new SECTION_LIST{};
    ClearSectionList(section);
    StoreCut(section->name, trimmed);

    SECTION_LIST* previous = IsEmpty(after) ? nullptr : FindSection(after);
    if (previous == nullptr) {
        previous = m_firstSection;
        while (previous != nullptr && previous->next != nullptr)
            previous = previous->next;
    }
    section->previous = previous;
    if (previous == nullptr) {
        m_firstSection = section;
    } else {
        section->next = previous->next;
        if (previous->next != nullptr)
            previous->next->previous = section;
        previous->next = section;
    }
    return section;
}

LINE_LIST* CSectionList::AddLine(const char* section, const char* text, bool replace,
                                 const char* afterKey)
{
    if (IsEmpty(section))
        return nullptr;
    SECTION_LIST* found = FindSection(section);
    return found == nullptr ? nullptr : AddLine(found, text, replace, afterKey);
}

LINE_LIST* CSectionList::AddLine(SECTION_LIST* section, const char* text, bool replace,
                                 const char* afterKey)
{
    if (section == nullptr || IsEmpty(text))
        return nullptr;
    const KeyValue parts = SplitLine(text);
    if (replace) {
        if (LINE_LIST* existing = FindKey(section, std::string(parts.key).c_str(), 0)) {
            StoreCut(existing->value, parts.value);
            return existing;
        }
    }
    return AddNewLine(section, parts.key, parts.value, afterKey);
}

LINE_LIST* CSectionList::AddNewLine(SECTION_LIST* section, std::string_view key,
                                    std::string_view value, const char* afterKey)
{
    auto* line = new LINE_LIST{};
    ClearLineList(line);
    StoreCut(line->key, KeyName(key));
    StoreCut(line->value, value);

    LINE_LIST* after = IsEmpty(afterKey) ? nullptr : FindKey(section, afterKey, 0);
    InsertLine(section, line, after != nullptr ? after : LastLine(section));
    if (line->next == nullptr)
        m_lastAppended = line;
    return line;
}

SECTION_LIST* CSectionList::FindSection(const char* name)
{
    if (name == nullptr)
        return m_firstSection;
    const std::string_view wanted = SectionName(name);
    for (SECTION_LIST* section = m_firstSection; section != nullptr; section = section->next) {
        if (EqualNoCase(section->name, wanted))
            return section;
    }
    return nullptr;
}

LINE_LIST* CSectionList::FindKey(SECTION_LIST* section, const char* key, int index)
{
    if (section == nullptr || key == nullptr || index < 0)
        return nullptr;
    const std::string_view wanted = KeyName(key);
    for (LINE_LIST* line = section->lines; line != nullptr; line = line->next) {
        if (EqualNoCase(line->key, wanted) && index-- == 0)
            return line;
    }
    return nullptr;
}

LINE_LIST* CSectionList::FindKey(SECTION_LIST* section, int index)
{
    if (section == nullptr || index < 0)
        return nullptr;
    LINE_LIST* line = section->lines;
    while (line != nullptr && index-- > 0)
        line = line->next;
    return line;
}

bool CSectionList::GetValue(const char* section, const char* key, char* buffer,
                            unsigned long length, int index)
{
    if (IsEmpty(section) || buffer == nullptr || length == 0)
        return false;
    const LINE_LIST* line = FindKey(FindSection(section), key, index);
    if (line == nullptr)
        return false;
    profile_text::CopyCut(line->value, buffer, length);
    return true;
}

bool CSectionList::SetValue(const char* section, const char* key, const char* value, int index)
{
    if (key == nullptr || KeyName(key).empty())
        return false;
    SECTION_LIST* target = AddSection(section);
    if (target == nullptr)
        return false;
    const std::string_view newValue = value == nullptr ? std::string_view{} : TrimBlanks(value);
    if (LINE_LIST* existing = FindKey(target, key, index))
        StoreCut(existing->value, newValue);
    else
        AddNewLine(target, key, newValue, nullptr);
    return true;
}

DWORD CSectionList::GetAllKey(const char* section, char* buffer, unsigned long* length,
                              unsigned long* count)
{
    if (section == nullptr || buffer == nullptr || length == nullptr)
        return machine::kInvalidParameter;
    const SECTION_LIST* found = FindSection(section);
    if (found == nullptr)
        return machine::kInvalidData;

    std::memset(buffer, 0, *length);
    if (count != nullptr)
        *count = 0;
    DWORD result = machine::kSuccess;
    unsigned long total = 0;
    for (const LINE_LIST* line = found->lines; line != nullptr; line = line->next) {
        const std::size_t keyLength = std::strlen(line->key);
        const unsigned long start = total;
        total += static_cast<unsigned long>(keyLength + 1);
        if (result != machine::kSuccess)
            continue;
        if (total < *length) {
            std::memcpy(buffer + start, line->key, keyLength + 1);
            if (count != nullptr)
                ++*count;
        } else {
            std::memset(buffer, 0, *length);
            result = machine::kOutOfMemory;
        }
    }
    *length = total;
    return result;
}

bool CSectionList::DeleteSection(const char* name)
{
    SECTION_LIST* section = IsEmpty(name) ? nullptr : FindSection(name);
    if (section == nullptr)
        return false;
    UnlinkSection(section);
    DeleteSectionList(section);
    return true;
}

bool CSectionList::DeleteLine(const char* section, const char* key)
{
    LINE_LIST* line = IsEmpty(section) ? nullptr : FindKey(FindSection(section), key, 0);
    if (line == nullptr)
        return false;
    UnlinkLine(line);
    FreeLines(line);
    return true;
}

bool CSectionList::DeleteAllLines(const char* section)
{
    SECTION_LIST* found = IsEmpty(section) ? nullptr : FindSection(section);
    if (found == nullptr)
        return false;
    DeleteLineList(found->lines);
    return true;
}

void CSectionList::DeleteLineList(LINE_LIST* line)
{
    if (line == nullptr)
        return;
    if (line->previous != nullptr)
        line->previous->next = nullptr;
    else if (line->section != nullptr && line->section->lines == line)
        line->section->lines = nullptr;
    FreeLines(line);
}

void CSectionList::Delete()
{
    DeleteSectionList(m_firstSection);
}

void CSectionList::ClearAll()
{
    Delete();
}

DWORD CSectionList::SaveFile(void* file)
{
    if (file == nullptr)
        return machine::kInvalidParameter;
    for (SECTION_LIST* section = m_firstSection; section != nullptr; section = section->next)
        WriteSection(file, section);
    return std::ferror(static_cast<std::FILE*>(file)) ? machine::kWriteFault : machine::kSuccess;
}

void CSectionList::WriteSection(void* file, SECTION_LIST* section)
{
    if (file == nullptr || section == nullptr)
        return;
    auto* out = static_cast<std::FILE*>(file);
    std::fprintf(out, "[%s]\r\n", section->name);
    for (const LINE_LIST* line = section->lines; line != nullptr; line = line->next) {
        if (line->value[0] != '\0')
            std::fprintf(out, "%s = %s\r\n", line->key, line->value);
        else
            std::fprintf(out, "%s\r\n", line->key);
    }
    std::fputs("\r\n", out);
}

void CSectionList::DeleteSectionList(SECTION_LIST* section)
{
    if (section == nullptr)
        return;
    if (section->previous != nullptr)
        section->previous->next = nullptr;
    else if (m_firstSection == section)
        m_firstSection = nullptr;
    while (section != nullptr) {
        SECTION_LIST* next = section->next;
        FreeLines(section->lines);
        delete section;
        section = next;
    }
}

void CSectionList::ClearSectionList(SECTION_LIST* section)
{
    if (section == nullptr)
        return;
    section->tag = 1;
    section->previous = nullptr;
    section->next = nullptr;
    section->lines = nullptr;
    section->reserved = 0;
    std::memset(section->name, 0, sizeof section->name);
}

void CSectionList::ClearLineList(LINE_LIST* line)
{
    if (line == nullptr)
        return;
    line->tag = 0;
    line->section = nullptr;
    line->previous = nullptr;
    line->next = nullptr;
    std::memset(line->value, 0, sizeof line->value);
    std::memset(line->key, 0, sizeof line->key);
}

LINE_LIST* CSectionList::LastLine(SECTION_LIST* section) const
{
    if (m_lastAppended != nullptr && m_lastAppended->section == section
        && m_lastAppended->next == nullptr)
        return m_lastAppended;
    LINE_LIST* line = section->lines;
    while (line != nullptr && line->next != nullptr)
        line = line->next;
    return line;
}

void CSectionList::InsertLine(SECTION_LIST* section, LINE_LIST* line, LINE_LIST* after)
{
    line->section = section;
    line->previous = after;
    if (after == nullptr) {
        line->next = section->lines;
        section->lines = line;
    } else {
        line->next = after->next;
        after->next = line;
    }
    if (line->next != nullptr)
        line->next->previous = line;
}

void CSectionList::UnlinkSection(SECTION_LIST* section)
{
    if (section->previous != nullptr)
        section->previous->next = section->next;
    else
        m_firstSection = section->next;
    if (section->next != nullptr)
        section->next->previous = section->previous;
    section->previous = nullptr;
    section->next = nullptr;
}

void CSectionList::UnlinkLine(LINE_LIST* line)
{
    if (line->previous != nullptr)
        line->previous->next = line->next;
    else if (line->section != nullptr)
        line->section->lines = line->next;
    if (line->next != nullptr)
        line->next->previous = line->previous;
    line->previous = nullptr;
    line->next = nullptr;
}

void CSectionList::FreeLines(LINE_LIST* first)
{
    m_lastAppended = nullptr;
    while (first != nullptr) {
        LINE_LIST* next = first->next;
        delete first;
        first = next;
    }
}
