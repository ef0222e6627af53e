// A driver INF file as the installer reads it: "[section]" headers and
// "key = value" lines. ";" starts a comment outside double quotes; keys and
// values lose their surrounding blanks and quotes; lines without "=" are
// left out. The one reader of INF files for the items and the printers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CInfFile {
public:
    struct Line {
        std::string section;
        std::string key;
        std::string value;
    };

    // 0, or the error of reading the file.
    uint32_t Read(const std::string& path);
    // The first line of `section` (of any section when empty) with `key`,
    // both without regard to case; nullptr when there is none.
    const Line* Find(std::string_view section, std::string_view key) const;

    // The first field of a comma-separated value, without blanks and quotes.
    static std::string FirstField(std::string_view value);

private:
    std::vector<Line> lines_;
};
