// The in-memory form of a profile: an ordered list of named sections, each
// holding an ordered list of key = value lines.
//
// The records are exported with this exact field order and these sizes, so
// that outside libraries can walk a list; they change only through the
// member functions, which keep an index beside the records. Lookups of
// section names and keys ignore ASCII case. Names and keys longer than 255
// bytes and values longer than 4095 bytes are cut there, never inside a
// UTF-8 character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "profile/win_types.h"

struct LINE_LIST;

struct SECTION_LIST {
    std::int32_t tag;        // 1 once the record has been cleared
    SECTION_LIST* previous;  // null for the first section
    SECTION_LIST* next;
    LINE_LIST* lines;        // first line, null when the section is empty
    std::int32_t reserved;   // always 0
    char name[256];          // without brackets
};

struct LINE_LIST {
    std::int32_t tag;        // always 0
    SECTION_LIST* section;   // the owning section
    LINE_LIST* previous;     // null for the first line of its section
    LINE_LIST* next;
    char value[4096];        // empty for a line without "="
    char key[256];
};

inline constexpr unsigned long kMaxNameLength = sizeof(SECTION_LIST::name) - 1;
inline constexpr unsigned long kMaxValueLength = sizeof(LINE_LIST::value) - 1;

class CSectionList {
public:
    CSectionList() = default;
    virtual ~CSectionList();
    CSectionList(const CSectionList&) = delete;
    CSectionList& operator=(const CSectionList&) = delete;

    // Returns the section of that name, appending it (after the section
    // named `after` when that exists) when missing. Null for an empty name
    // and when memory runs out.
    SECTION_LIST* AddSection(const char* name, const char* after = nullptr);

    // Adds "key = value" text to a section; see the SECTION_LIST* overload.
    LINE_LIST* AddLine(const char* section, const char* text, bool replace = false,
                       const char* afterKey = nullptr);
    // Splits the text at its first "=". With `replace`, an existing line of
    // that key gets the new value; otherwise the line goes to the end of the
    // section, or right after the first line whose key is `afterKey`. Null
    // when memory runs out.
    LINE_LIST* AddLine(SECTION_LIST* section, const char* text, bool replace = false,
                       const char* afterKey = nullptr);

    // A null name gives the first section of the list.
    SECTION_LIST* FindSection(const char* name) const;
    // The index-th (0-based) line whose key matches.
    LINE_LIST* FindKey(SECTION_LIST* section, const char* key, int index = 0) const;
    // The index-th line of the section, whatever its key.
    LINE_LIST* FindKey(SECTION_LIST* section, int index) const;

    // Copies the value into the buffer, cut to fit `length` bytes with its NUL.
    bool GetValue(const char* section, const char* key, char* buffer, unsigned long length,
                  int index = 0) const;
    // Overwrites the index-th line of that key, or adds the line; creates the
    // section when missing. False when the section or key is empty or
    // memory runs out.
    bool SetValue(const char* section, const char* key, const char* value, int index = 0);

    // Fills the buffer with the section's keys, each with its NUL, ended by
    // an empty string. `length` comes back as the bytes all keys need;
    // `count` (optional) as the number of keys copied. 0, 13, 14 or 87.
    DWORD GetAllKey(const char* section, char* buffer, unsigned long* length,
                    unsigned long* count) const;

    bool DeleteSection(const char* name);
    bool DeleteLine(const char* section, const char* key);
    bool DeleteAllLines(const char* section);
    // Frees the line and every line after it.
    void DeleteLineList(LINE_LIST* line);
    void Delete();
    void ClearAll();

    // `file` is an open std::FILE*. Writes every section in list order;
    // 0, 87 for a null handle, or 29 (write fault) when a write failed.
    DWORD SaveFile(void* file);
    // `file` is an open std::FILE*.
    void WriteSection(void* file, SECTION_LIST* section);

protected:
    // Frees the section and every section after it.
    void DeleteSectionList(SECTION_LIST* section);
    void ClearSectionList(SECTION_LIST* section);
    void ClearLineList(LINE_LIST* line);

    SECTION_LIST* m_firstSection = nullptr;

private:
    // What the index keeps of a section: the record and its last line, so
    // that looking a section up and appending to it take constant time.
    struct SectionEntry {
        SECTION_LIST* section;
        LINE_LIST* lastLine;
    };
    // Keys are the names in lower case; lookups pass a string_view.
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const
        {
            return std::hash<std::string_view>{}(name);
        }
    };
    using SectionIndex = std::unordered_map<std::string, SectionEntry, NameHash, std::equal_to<>>;

    LINE_LIST* AddNewLine(SECTION_LIST* section, std::string_view key, std::string_view value,
                          const char* afterKey);
    LINE_LIST* FindKeyNamed(SECTION_LIST* section, std::string_view key, int index) const;
    SectionEntry* EntryOf(const SECTION_LIST* section);
    LINE_LIST* LastLine(SECTION_LIST* section);
    void LinkSection(SECTION_LIST* section, SECTION_LIST* after);
    void InsertLine(SECTION_LIST* section, LINE_LIST* line, LINE_LIST* after);
    void UnlinkSection(SECTION_LIST* section);
    void UnlinkLine(LINE_LIST* line);
    void FreeLines(LINE_LIST* first);

    SectionIndex m_index;
    SECTION_LIST* m_lastSection = nullptr;
};
