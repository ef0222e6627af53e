/*
 * Keeps a profile in memory as a doubly linked list of sections, each with its own doubly linked
 * list of lines, beside a hash index from lower-case section name to the record and its last line.
 * Adding calls look for an existing record before they allocate and link a new one; lookups reach
 * a section through the index and walk its lines from there. The list owns the records it hands
 * out, so a pointer is dead once its record is deleted. Whatever links or frees a record must keep
 * the neighbours, m_firstSection, m_lastSection and the index in step.
 */
#include "profile/section_list.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "machine/errors.h"
#include "profile/text.h"

using profile_text::EqualNoCase;
using profile_text::IsEmpty;
using profile_text::TrimBlanks;

static_assert(offsetof(SECTION_LIST, lines) == offsetof(LINE_LIST, next),
              "a line is unlinked by writing through either record kind");

namespace {

// Names and keys are stored cut at their limit, so they are looked up cut
// the same way.
std::string_view SectionName(std::string_view name)
{
    return profile_text::CutAtBoundary(profile_text::SectionName(name), kMaxNameLength);
}

std::string_view StoredName(const SECTION_LIST& section)
{
    return {section.name, strnlen(section.name, kMaxNameLength)};
}

std::string_view KeyName(std::string_view key)
{
    return profile_text::CutAtBoundary(TrimBlanks(key), kMaxNameLength);
}

// A section name in lower case, the form the index is keyed by, built
// without allocating so that lookups cannot fail.
class FoldedName {
public:
    // Only the first m_size bytes are set and no terminator is added, so the text must be read
    // through View. That view points into this object: a temporary lasts for the whole find call,
    // but a stored view would dangle.
    explicit FoldedName(std::string_view name) : m_size(std::min(name.size(), kMaxNameLength))
    {
        std::transform(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(m_size), m_text,
                       machine::text::LowerAscii);
    }
    std::string_view View() const { return {m_text, m_size}; }

private:
    char m_text[kMaxNameLength];
    std::size_t m_size;
};

struct KeyValue {
    std::string_view key;
    std::string_view value;
};

// Splits at the first equals sign, so "A = b = c" gives key "A" and value "b = c". Text without
// one becomes a key with an empty value, the same result as "A=". Both views point into `text`.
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
    const FoldedName folded(trimmed);
    if (const auto found = m_index.find(folded.View()); found != m_index.end())
        return found->second.section;

    // FindSection takes null to mean the first section, so without the IsEmpty test a null `after`
    // would put the new section second instead of last. An unknown name gives null and also leads
    // to the end.
    SECTION_LIST* const previous = IsEmpty(after) ? nullptr : FindSection(after);
    // The steps that can throw come before LinkSection, while the unique_ptr still owns the
    // record. If emplace runs out of memory, the record is freed and list and index are unchanged.
    try {
        auto section = std::make_unique<SECTION_LIST>();
        ClearSectionList(section.get());
        StoreCut(section->name, trimmed);
        m_index.emplace(std::string(folded.View()), SectionEntry{section.get(), nullptr});
        LinkSection(section.get(), previous);
        return section.release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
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
    // Only the first line with the key is overwritten, and it keeps its place and the spelling of
    // its key. Without `replace`, a repeated key becomes a second line.
    if (replace) {
        if (LINE_LIST* existing = FindKeyNamed(section, parts.key, 0)) {
            StoreCut(existing->value, parts.value);
            return existing;
        }
    }
    return AddNewLine(section, parts.key, parts.value, afterKey);
}

LINE_LIST* CSectionList::AddNewLine(SECTION_LIST* section, std::string_view key,
                                    std::string_view value, const char* afterKey)
{
    // Not zero-filled: a profile holds thousands of these 4 KB records, and
    // filling them costs more than reading the files. Every field is set
    // here; the texts end at their terminator.
    auto* line = new (std::nothrow) LINE_LIST;
    if (line == nullptr)
        return nullptr;
    line->tag = 0;
    line->section = nullptr;
    line->previous = nullptr;
    line->next = nullptr;
    StoreCut(line->key, KeyName(key));
    StoreCut(line->value, value);

    LINE_LIST* after = IsEmpty(afterKey) ? nullptr : FindKey(section, afterKey, 0);
    InsertLine(section, line, after != nullptr ? after : LastLine(section));
    return line;
}

SECTION_LIST* CSectionList::FindSection(const char* name) const
{
    if (name == nullptr)
        return m_firstSection;
    const auto found = m_index.find(FoldedName(SectionName(name)).View());
    return found != m_index.end() ? found->second.section : nullptr;
}

LINE_LIST* CSectionList::FindKey(SECTION_LIST* section, const char* key, int index) const
{
    if (key == nullptr)
        return nullptr;
    return FindKeyNamed(section, KeyName(key), index);
}

LINE_LIST* CSectionList::FindKeyNamed(SECTION_LIST* section, std::string_view key, int index) const
{
    if (section == nullptr || index < 0)
        return nullptr;
    for (LINE_LIST* line = section->lines; line != nullptr; line = line->next) {
        // The match is tested first, so `index` goes down only on lines with this key. For keys K,
        // J, K and index 1, the first K lowers it to 0, J is passed over, and the second K is
        // returned.
        if (EqualNoCase(line->key, key) && index-- == 0)
            return line;
    }
    return nullptr;
}

LINE_LIST* CSectionList::FindKey(SECTION_LIST* section, int index) const
{
    if (section == nullptr || index < 0)
        return nullptr;
    LINE_LIST* line = section->lines;
    while (line != nullptr && index-- > 0)
        line = line->next;
    return line;
}

bool CSectionList::GetValue(const char* section, const char* key, char* buffer,
                            unsigned long length, int index) const
{
    // FindSection(nullptr) would answer with the first section, so a missing section name is
    // turned away here. On false the buffer is left as it was.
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
    // Checked before AddSection, so that a call with an unusable key does not leave a new empty
    // section behind.
    if (key == nullptr || KeyName(key).empty())
        return false;
    SECTION_LIST* target = AddSection(section);
    if (target == nullptr)
        return false;
    const std::string_view newValue = value == nullptr ? std::string_view{} : TrimBlanks(value);
    // An index past the last match finds nothing and adds one line at the end: with two lines of
    // the key, index 5 adds a third.
    if (LINE_LIST* existing = FindKey(target, key, index)) {
        StoreCut(existing->value, newValue);
        return true;
    }
    return AddNewLine(target, key, newValue, nullptr) != nullptr;
}

DWORD CSectionList::GetAllKey(const char* section, char* buffer, unsigned long* length,
                              unsigned long* count) const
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
        // Strictly less, to leave a zeroed byte for the closing empty string. Keys "A" and "BC"
        // take 2 + 3 = 5 bytes, so a length of 5 fails and 6 succeeds, and `length` comes back as
        // 5 both times. After a failure the loop goes on only to finish that sum.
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
    // UnlinkSection clears the record's links, so DeleteSectionList finds no followers and frees
    // just this one. Without that step the rest of the list would go too.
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
    // The entry is updated while `line` can still be read. With lines A, B, C and a call on B, A
    // becomes the last line; a call on A leaves null, which marks the section as empty.
    if (SectionEntry* entry = EntryOf(line->section))
        entry->lastLine = line->previous;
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
        // A line without a value is written as the bare key, which SplitLine turns back into the
        // same key and empty value. A line added as "K=" is therefore saved as "K".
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
    SECTION_LIST* const lastKept = section->previous;
    if (section->previous != nullptr)
        section->previous->next = nullptr;
    else if (m_firstSection == section)
        m_firstSection = nullptr;
    while (section != nullptr) {
        SECTION_LIST* next = section->next;
        if (section == m_lastSection)
            m_lastSection = lastKept;
        // The name is read from the record, so the entry has to go before the delete. The pointer
        // test spares the entry of another record that has the same name.
        const auto entry = m_index.find(FoldedName(StoredName(*section)).View());
        if (entry != m_index.end() && entry->second.section == section)
            m_index.erase(entry);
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

// The index entry of a section of this list; null for any other record.
CSectionList::SectionEntry* CSectionList::EntryOf(const SECTION_LIST* section)
{
    if (section == nullptr)
        return nullptr;
    const auto found = m_index.find(FoldedName(StoredName(*section)).View());
    return found != m_index.end() && found->second.section == section ? &found->second : nullptr;
}

LINE_LIST* CSectionList::LastLine(SECTION_LIST* section)
{
    if (const SectionEntry* entry = EntryOf(section))
        return entry->lastLine;
    LINE_LIST* line = section->lines;
    while (line != nullptr && line->next != nullptr)
        line = line->next;
    return line;
}

// Puts a new section after `after`, or at the end when that is null.
void CSectionList::LinkSection(SECTION_LIST* section, SECTION_LIST* after)
{
    SECTION_LIST* previous = after != nullptr ? after : m_lastSection;
    section->previous = previous;
    // In an empty list section->next is not set here. It has to be null already, as
    // ClearSectionList leaves it, or m_lastSection would not be set below.
    if (previous == nullptr) {
        m_firstSection = section;
    } else {
        section->next = previous->next;
        if (previous->next != nullptr)
            previous->next->previous = section;
        previous->next = section;
    }
    if (section->next == nullptr)
        m_lastSection = section;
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
    // Inserting X after A in A, B makes X the previous of B and leaves the recorded last line
    // alone. After B nothing follows X, so X is recorded; otherwise the next append would land
    // before it.
    if (line->next != nullptr)
        line->next->previous = line;
    else if (SectionEntry* entry = EntryOf(section))
        entry->lastLine = line;
}

// Leaves the index entry in place for DeleteSectionList to remove. `section` must be in this list,
// because a null `previous` is taken to mean it is the first one.
void CSectionList::UnlinkSection(SECTION_LIST* section)
{
    if (m_lastSection == section)
        m_lastSection = section->previous;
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
    // A line with no follower is the last one, so the index has to step back to its predecessor
    // before the links are cleared.
    if (line->next == nullptr) {
        if (SectionEntry* entry = EntryOf(line->section))
            entry->lastLine = line->previous;
    }
    if (line->previous != nullptr)
        line->previous->next = line->next;
    else if (line->section != nullptr)
        line->section->lines = line->next;
    if (line->next != nullptr)
        line->next->previous = line->previous;
    line->previous = nullptr;
    line->next = nullptr;
}

// Touches neither the neighbours nor the index, so callers cut the chain off first, except when
// its whole section is being freed.
void CSectionList::FreeLines(LINE_LIST* first)
{
    while (first != nullptr) {
        LINE_LIST* next = first->next;
        delete first;
        first = next;
    }
}
