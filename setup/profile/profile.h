// A configuration profile: a text file of [sections] holding key = value
// lines, loaded into memory, with typed reads, defined strings (names
// between percent signs, defined in section STRINGS of the profile or of a
// second "defined-strings" file) and setters that edit the file on disk.
//
// Every result is a Windows error number: 0 success, 8 out of memory,
// 13 not found, 14 buffer too small, 87 bad argument, 223 file beyond the
// limits below, else the error of a file operation.
#pragma once

#include <cstddef>
#include <string_view>

#include "profile/section_list.h"
#include "profile/win_types.h"

// What one load accepts. Every line costs a fixed record of about 4.4 KB,
// so the limits bound the memory of a hostile or runaway file (at most
// about 160 MB) while leaving real packages, whose profiles hold hundreds
// to a few thousand lines, far below them. A file beyond a limit is refused
// whole with 223 (file too large) and nothing of it is loaded.
inline constexpr std::size_t kMaxProfileFileSize = 16 * 1024 * 1024;
inline constexpr std::size_t kMaxProfileLines = 32768;     // key lines of all sections
inline constexpr std::size_t kMaxProfileSections = 32768;  // section headers

// The profiles' number rule: "0X" anywhere makes the text hexadecimal
// (every "0X" removed, at most the last 8 digits), else it is a signed
// decimal taken as 32 bits ("-1" is 0xFFFFFFFF).
DWORD ProfileNumber(std::string_view text);

class CProfile {
public:
    CProfile();
    CProfile(const char* file, const char* definedFile);
    virtual ~CProfile();
    CProfile(const CProfile&) = delete;
    CProfile& operator=(const CProfile&) = delete;

    // Loads the file, then (when that worked) its defined-strings file.
    // Always 0: whether the file was read shows in IsLoaded(), and a file
    // that could not be read leaves a profile in which nothing is found.
    // The flag is accepted for callers' sake and has no effect.
    DWORD Create(const char* file, const char* definedFile = nullptr, bool flag = false);
    // Forgets everything loaded, then loads as Create.
    DWORD Reload(const char* file, const char* definedFile = nullptr);

    // The code page of the file when it is not UTF-8, applied by the next
    // load (code_page::ToUtf8); by default the bytes stay as they are.
    void SetCodePage(unsigned codePage) { m_codePage = codePage; }

    bool IsLoaded() const { return m_loaded; }
    bool IsDefinedLoaded() const { return m_definedLoaded; }
    // The file given to Create, which the setters write to.
    const char* Path() const { return m_path; }
    // The sections of the main file, to walk or look up.
    const CSectionList& Sections() const { return m_list; }

    // Reads and parses one file into `list`, after what it already holds,
    // taking the lines as they stand (no defined strings, no escapes).
    static DWORD LoadSectionList(const char* file, CSectionList& list);

    // The section names, NUL-separated and ended by an empty string, or
    // separated by spaces (the rest of the buffer stays spaces). 13 when the
    // profile has no section.
    DWORD GetSectionName(char* buffer, unsigned long length, bool nulSeparated);
    // The section's lines as "key = value" (defined strings and escapes
    // converted) or the bare key, NUL-separated and ended by an empty string.
    DWORD GetAllKey(const char* section, char* buffer, unsigned long length, bool skipEmpty);

    // Typed reads of the loaded lists.
    DWORD GetString(const char* section, const char* key, char* buffer, unsigned long length,
                    bool escapes);
    DWORD GetDword(const char* section, const char* key, DWORD* result);
    DWORD GetControl(const char* section, const char* key, SIZE* result);
    DWORD GetControl(const char* section, const char* key, POINT* result);
    DWORD GetControl(const char* section, const char* key, DWORD* colour);
    DWORD GetControl(const char* section, const char* key, RECT* result);

    // Writes go to the file on disk, not to the loaded lists: reads see them
    // after Reload. An empty key empties the whole section in the file.
    DWORD SetValue(const char* section, const char* key, const char* text);
    DWORD SetValue(const char* section, const char* key, DWORD value);
    DWORD SetValue(const char* section, const char* key, const POINT* point);
    DWORD SetValue(const char* section, const char* key, const SIZE* size);
    DWORD SetValue(const char* section, const char* key, const DWORD* colour);
    DWORD SetValue(const char* section, const char* key, const RECT* rect);

protected:
    DWORD LoadFile(const char* file, CSectionList* list);
    // Removes comments and turns every run of line ends into one CR LF.
    // Reads `length` input bytes; `output` must hold `length` bytes, one more
    // for every CR and LF byte of the input, and one for the closing NUL.
    bool ProcessData(const char* input, char* output, unsigned long length);
    // Takes the next line of `data` into `line`. `*capacity` is the size of
    // `line` on entry and the input bytes consumed on return.
    DWORD ReadOneLine(const char* data, char* line, unsigned long* capacity);
    // False when memory ran out; the list then holds what was built so far.
    bool Parsing(const char* data, CSectionList* list);
    bool IsSection(const char* line);

    DWORD StringToDword(const char* text);
    DWORD GetStringValue(const char* token, char* buffer, unsigned long length);
    DWORD ConvertDefinedString(char* buffer, unsigned long length, bool escapes);
    DWORD SetData(const char* section, const char* key, const char* text);
    DWORD WriteData(const char* text, DWORD first, DWORD second, DWORD* third);

    CSectionList m_list;
    CSectionList m_definedList;
    bool m_loaded = false;
    unsigned m_codePage = 0;
    bool m_definedLoaded = false;
    char m_path[520] = {};

private:
    DWORD ListLines(const SECTION_LIST& section, char* buffer, unsigned long length,
                    bool skipEmpty);
    const char* LookUpValue(const char* section, const char* key);
    DWORD ReadNumbers(const char* section, const char* key, DWORD* numbers, int count);
    DWORD WriteNumbers(const char* section, const char* key, const LONG* numbers, int count);
    const LINE_LIST* FindDefinition(CSectionList& list, const char* token);
    DWORD ExpandDefinedStrings(char* buffer, unsigned long length, bool escapes);
    bool IsWritable(std::string_view section, std::string_view key, std::string_view text);
    bool ReadsBackAsWritten(std::string_view line);
};
