// Loading a profile file into its section list, and listing what it holds.
#include "profile/profile.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "machine/error_boundary.h"
#include "machine/errors.h"
#include "machine/files.h"
#include "profile/code_page.h"
#include "profile/text.h"

namespace {

constexpr unsigned long kLineCapacity = sizeof(LINE_LIST::value);
// Room for "key = value" once defined strings are expanded.
constexpr unsigned long kEntryCapacity = 32768;

using profile_text::IsEmpty;

bool IsLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

std::size_t ProcessedCapacity(std::string_view input)
{
    return input.size() + static_cast<std::size_t>(std::count_if(input.begin(), input.end(), IsLineEnd)) + 1;
}

bool LooksLikeHeader(std::string_view line)
{
    return line.size() >= 2 && line.front() == '[' && line.back() == ']';
}

// Whether the processed text holds no more records than one load accepts:
// every non-blank line counts, so this is an upper bound of what Parsing
// will build, found before anything is built.
bool WithinRecordLimits(std::string_view text)
{
    std::size_t lines = 0;
    std::size_t sections = 0;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line =
            profile_text::Trim(text.substr(0, end), profile_text::kBlanks, " \t\r");
        text.remove_prefix(std::min(end + 1, text.size()));
        if (line.empty())
            continue;
        if (LooksLikeHeader(line) ? ++sections > kMaxProfileSections : ++lines > kMaxProfileLines)
            return false;
    }
    return true;
}

}  // namespace

CProfile::CProfile() = default;

CProfile::CProfile(const char* file, const char* definedFile)
{
    Create(file, definedFile);
}

CProfile::~CProfile() = default;

DWORD CProfile::LoadSectionList(const char* file, CSectionList& list)
{
    CProfile reader;
    return reader.LoadFile(file, &list);
}

DWORD CProfile::Create(const char* file, const char* definedFile, bool /*flag*/)
{
    // The setters write to the stored path; a name that does not fit would
    // send them to a different file.
    if (IsEmpty(file) || std::strlen(file) >= sizeof m_path)
        return machine::kSuccess;
    // A file that memory ran out for is forgotten whole, which also gives
    // the memory back: a profile holds what its file says or nothing.
    const DWORD loaded = LoadFile(file, &m_list);
    if (loaded == machine::kSuccess) {
        std::strcpy(m_path, file);
        m_loaded = true;
    } else if (loaded == machine::kNotEnoughMemory) {
        m_list.ClearAll();
    }
    if (!m_loaded)
        return machine::kSuccess;
    const DWORD definedLoaded = LoadFile(definedFile, &m_definedList);
    if (definedLoaded == machine::kSuccess)
        m_definedLoaded = true;
    else if (definedLoaded == machine::kNotEnoughMemory)
        m_definedList.ClearAll();
    return machine::kSuccess;
}

DWORD CProfile::Reload(const char* file, const char* definedFile)
{
    return machine::ErrorBoundary(machine::kNotEnoughMemory, [&] {
        // The names may point into this profile (its own path): keep them first.
        const std::string fileName = file != nullptr ? file : "";
        const std::string definedName = definedFile != nullptr ? definedFile : "";
        m_loaded = false;
        m_definedLoaded = false;
        m_list.ClearAll();
        m_definedList.ClearAll();
        std::memset(m_path, 0, sizeof m_path);
        return Create(fileName.c_str(), definedFile != nullptr ? definedName.c_str() : nullptr);
    });
}

DWORD CProfile::GetSectionName(char* buffer, unsigned long length, bool nulSeparated)
{
    if (buffer == nullptr || length == 0)
        return machine::kInvalidParameter;
    if (nulSeparated) {
        std::memset(buffer, 0, length);
    } else {
        std::memset(buffer, ' ', length);
        buffer[length - 1] = '\0';
    }
    SECTION_LIST* first = m_list.FindSection(nullptr);
    unsigned long used = 0;
    for (const SECTION_LIST* section = first; section != nullptr; section = section->next) {
        const std::size_t nameLength = std::strlen(section->name);
        if (nameLength == 0)
            continue;
        // The name, its separator and the terminator of the whole list.
        if (nameLength + 1 >= length - used)
            return machine::kOutOfMemory;
        std::memcpy(buffer + used, section->name, nameLength);
        buffer[used + nameLength] = nulSeparated ? '\0' : ' ';
        used += static_cast<unsigned long>(nameLength + 1);
    }
    return first != nullptr ? machine::kSuccess : machine::kInvalidData;
}

DWORD CProfile::GetAllKey(const char* section, char* buffer, unsigned long length, bool skipEmpty)
{
    if (section == nullptr || buffer == nullptr || length == 0)
        return machine::kInvalidParameter;
    std::memset(buffer, 0, length);
    const SECTION_LIST* found = IsEmpty(section) ? nullptr : m_list.FindSection(section);
    if (found == nullptr)
        return machine::kInvalidData;
    return machine::ErrorBoundary(machine::kNotEnoughMemory, [&] { return ListLines(*found, buffer, length, skipEmpty); });
}

DWORD CProfile::ListLines(const SECTION_LIST& section, char* buffer, unsigned long length,
                          bool skipEmpty)
{
    // One buffer for every entry, not filled: each entry ends at its
    // terminator, and a filled 32 KB buffer per line costs more than the
    // listing.
    const std::unique_ptr<char[]> entry(new char[kEntryCapacity]);
    unsigned long used = 0;
    for (const LINE_LIST* line = section.lines; line != nullptr; line = line->next) {
        if (line->value[0] != '\0') {
            profile_text::CopyCut(std::string(line->key) + " = " + line->value, entry.get(), kEntryCapacity);
            ConvertDefinedString(entry.get(), kEntryCapacity, true);
        } else if (!skipEmpty) {
            profile_text::CopyCut(line->key, entry.get(), kEntryCapacity);
        } else {
            continue;
        }
        const std::size_t entryLength = std::strlen(entry.get());
        if (entryLength == 0)
            continue;
        // The entry, its NUL and the terminator of the whole list.
        if (entryLength + 1 >= length - used)
            return machine::kOutOfMemory;
        std::memcpy(buffer + used, entry.get(), entryLength + 1);
        used += static_cast<unsigned long>(entryLength + 1);
    }
    return machine::kSuccess;
}

DWORD CProfile::LoadFile(const char* file, CSectionList* list)
{
    if (IsEmpty(file) || list == nullptr)
        return machine::kInvalidParameter;
    return machine::ErrorBoundary(machine::kNotEnoughMemory, [&]() -> DWORD {
        std::string data;
        if (const DWORD error = machine::ReadWholeFile(file, data); error != machine::kSuccess)
            return error;
        if (data.size() > kMaxProfileFileSize)
            return machine::kFileTooLarge;
        // UTF-8 inside; a byte-order mark before the first header would
        // also hide that header.
        data = code_page::ToUtf8(data, m_codePage);
        // Every line, the last one too, ends in a line end.
        data.append("\r\n");
        // ProcessData writes every byte it hands on and closes the text with
        // a NUL, so the buffer needs no clearing.
        const auto text = std::make_unique_for_overwrite<char[]>(ProcessedCapacity(data));
        ProcessData(data.data(), text.get(), static_cast<unsigned long>(data.size()));
        data = std::string();
        if (!WithinRecordLimits(text.get()))
            return machine::kFileTooLarge;
        return Parsing(text.get(), list) ? machine::kSuccess : machine::kNotEnoughMemory;
    });
}

bool CProfile::ProcessData(const char* input, char* output, unsigned long length)
{
    if (input == nullptr || output == nullptr)
        return true;
    bool quoted = false;
    bool atLineStart = true;
    char* out = output;
    auto endLine = [&] {
        *out++ = '\r';
        *out++ = '\n';
        atLineStart = true;
    };

    unsigned long i = 0;
    while (i < length) {
        const char c = input[i];
        if (!quoted && c == '/' && length - i >= 2 && input[i + 1] == '/') {
            while (i < length && !IsLineEnd(input[i]))
                ++i;
            while (i < length && IsLineEnd(input[i]))
                ++i;
            if (!atLineStart)
                endLine();
            continue;
        }
        if (!quoted && c == '/' && length - i >= 2 && input[i + 1] == '*') {
            const std::string_view rest(input + i + 2, length - i - 2);
            const std::size_t close = rest.find("*/");
            if (close != std::string_view::npos) {
                i += 2 + static_cast<unsigned long>(close) + 2;
                continue;
            }
            // An unclosed comment ends the data; the text before it on the
            // same line still counts as a line.
            if (!atLineStart)
                endLine();
            break;
        }
        if (IsLineEnd(c)) {
            while (i < length && IsLineEnd(input[i]))
                ++i;
            endLine();
            continue;
        }
        if (c == '"')
            quoted = !quoted;
        *out++ = c;
        atLineStart = false;
        ++i;
    }
    *out = '\0';
    return true;
}

DWORD CProfile::ReadOneLine(const char* data, char* line, unsigned long* capacity)
{
    if (data == nullptr || line == nullptr || capacity == nullptr || *capacity == 0)
        return machine::kInvalidParameter;
    // A lone CR is an ordinary byte; only LF and CR LF end a line. Reading
    // stops at the first NUL, which ends the data.
    const char* lineFeed = std::strchr(data, '\n');
    if (lineFeed == nullptr)
        return machine::kNoMoreItems;
    const char* end = (lineFeed > data && lineFeed[-1] == '\r') ? lineFeed - 1 : lineFeed;
    const std::string_view text =
        profile_text::TrimBlanks(std::string_view(data, static_cast<std::size_t>(end - data)));
    if (text.size() >= *capacity)
        return machine::kOutOfMemory;
    profile_text::CopyCut(text, line, *capacity);
    *capacity = static_cast<unsigned long>(lineFeed + 1 - data);
    return machine::kSuccess;
}

bool CProfile::Parsing(const char* data, CSectionList* list)
{
    if (data == nullptr || list == nullptr)
        return true;
    // Lines before the first header belong to no section and are dropped.
    SECTION_LIST* current = nullptr;
    std::string line(kLineCapacity, '\0');
    for (;;) {
        unsigned long consumed = kLineCapacity;
        if (ReadOneLine(data, line.data(), &consumed) != machine::kSuccess)
            break;
        data += consumed;
        if (line[0] == '\0')
            continue;
        // Null from a header with a name, or for a line of a section, means
        // memory ran out.
        if (IsSection(line.c_str())) {
            current = list->AddSection(line.c_str());
            if (current == nullptr && !profile_text::SectionName(line.c_str()).empty())
                return false;
        } else if (current != nullptr && list->AddLine(current, line.c_str()) == nullptr) {
            return false;
        }
    }
    return true;
}

bool CProfile::IsSection(const char* line)
{
    if (line == nullptr)
        return false;
    return LooksLikeHeader(profile_text::TrimBlanks(line));
}
