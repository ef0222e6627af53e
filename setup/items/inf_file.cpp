/*
 * Parses an INF file into a flat list of section, key and value lines. Read fills the list and
 * starts by clearing it, so pointers from an earlier Find end there and a failed read leaves
 * nothing to find. Find scans in file order, so the first of several equal keys wins.
 */
#include "items/inf_file.h"

#include "machine/errors.h"
#include "machine/files.h"
#include "profile/text.h"

namespace {

// The line without its comment: ";" outside double quotes starts one.
std::string_view WithoutComment(std::string_view line)
{
    bool quoted = false;
    for (size_t at = 0; at < line.size(); ++at) {
        if (line[at] == '"')
            quoted = !quoted;
        else if (line[at] == ';' && !quoted)
            return line.substr(0, at);
    }
    return line;
}

std::string Unquoted(std::string_view text)
{
    return std::string(profile_text::Trim(text, " \t\"", " \t\""));
}

}  // namespace

uint32_t CInfFile::Read(const std::string& path)
{
    lines_.clear();
    std::string text;
    if (path.empty())
        return machine::kFileNotFound;
    if (const uint32_t error = machine::ReadWholeFile(path, text); error != machine::kSuccess)
        return error;
    std::string section;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        // The comment goes before the blanks do, so `[Version] ; text` still ends in "]" and
        // counts as a header; trimming "\r" does the same for CRLF files.
        const std::string_view line = profile_text::Trim(
            WithoutComment(std::string_view(text).substr(start, end - start)), " \t\r", " \t\r");
        start = end + 1;
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            section = std::string(profile_text::TrimBlanks(line.substr(1, line.size() - 2)));
            continue;
        }
        const size_t equals = line.find('=');
        if (equals != std::string_view::npos)
            lines_.push_back({section, Unquoted(line.substr(0, equals)), Unquoted(line.substr(equals + 1))});
    }
    return machine::kSuccess;
}

const CInfFile::Line* CInfFile::Find(std::string_view section, std::string_view key) const
{
    // Lines ahead of the first header carry an empty section, so only a search over all sections
    // reaches them.
    for (const Line& line : lines_)
        if ((section.empty() || profile_text::EqualNoCase(line.section, section)) &&
            profile_text::EqualNoCase(line.key, key))
            return &line;
    return nullptr;
}

std::string CInfFile::FirstField(std::string_view value)
{
    return Unquoted(value.substr(0, value.find(',')));
}
