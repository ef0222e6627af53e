// Editing of sectioned text files ("[section]" headers, "key=value" lines)
// the way the system's private profile calls do it: one key of one section
// changes, every other byte of the file stays as it was.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace machine {

// A file loaded for a series of edits, written back once by Save().
class ProfileFileEditor {
public:
    // Loads `path`; a missing file starts empty. Returns a Windows error.
    uint32_t Load(std::string_view path);

    // Sets key=value in the section: the first line with that key (compared
    // without regard to case) is rewritten, else the line is added at the end
    // of the section, and the section is appended when missing.
    void SetString(std::string_view section, std::string_view key, std::string_view value);

    // Removes every line of the section, keeping (or adding) its header.
    void ClearSection(std::string_view section);

    // Writes the file back (through ReplaceFileContent). Windows error.
    uint32_t Save() const;

private:
    struct Section;
    std::string path_;
    std::string text_;
    std::string newline_ = "\r\n";
};

// One-shot forms: load, edit, save. Return Windows error numbers.
uint32_t WriteProfileString(std::string_view path, std::string_view section,
                            std::string_view key, std::string_view value);
uint32_t ClearProfileSection(std::string_view path, std::string_view section);

}  // namespace machine
