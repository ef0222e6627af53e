// Editing of INI-style files ("[section]" headers, "key=value" lines) the
// way the system's private profile calls do it: one key of one section
// changes, every other byte of the file stays as it was, a leading UTF-8
// byte-order mark included.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace machine {

// One INI-style file loaded for a series of key edits, written back once by
// Save(). Every operation reports running out of memory as 8 instead of
// throwing.
class IniFileEditor {
public:
    // Loads `path`; a missing file starts empty. Returns a Windows error.
    uint32_t Load(std::string_view path);

    // Sets key=value in the section: the first line with that key (compared
    // without regard to case) is rewritten, else the line is added at the end
    // of the section, and the section is appended when missing.
    uint32_t SetString(std::string_view section, std::string_view key, std::string_view value);

    // Removes every line of the section, keeping (or adding) its header.
    uint32_t ClearSection(std::string_view section);

    // Writes the file back (through ReplaceFileContent). Windows error.
    uint32_t Save() const;

private:
    struct Line {
        std::string text;
        std::string end;  // the line's own terminator, kept byte for byte
    };
    struct Span {
        size_t header;  // index of the "[section]" line
        size_t end;     // one past the section's last line
    };

    std::optional<Span> FindSection(std::string_view section) const;
    Span AppendSection(std::string_view section);
    void SetLine(std::string_view section, std::string_view key, std::string_view value);
    void RemoveLines(std::string_view section);

    std::string path_;
    std::string byteOrderMark_;
    std::vector<Line> lines_;
    std::string newline_ = "\r\n";
};

// One-shot forms: load, edit, save. Return Windows error numbers.
uint32_t WriteIniString(std::string_view path, std::string_view section, std::string_view key,
                        std::string_view value);
uint32_t ClearIniSection(std::string_view path, std::string_view section);

}  // namespace machine
