/*
 * Edits INI-style files while leaving untouched lines byte for byte as they were. Load splits the
 * file into lines that each keep their own line end, SetString and ClearSection change that list
 * in memory, and Save joins it and replaces the file. Nothing reaches the disk before Save; the
 * two free functions at the end run the whole sequence for a single change.
 */
#include "machine/profile_file.h"

#include "machine/errors.h"
#include "machine/files.h"

#include <strings.h>

namespace machine {
namespace {

std::string_view Trim(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

bool SameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The name of a "[section]" line, or nothing for any other line.
std::optional<std::string_view> SectionName(std::string_view line)
{
    line = Trim(line);
    if (line.empty() || line.front() != '[')
        return std::nullopt;
    // Text after the bracket is ignored: "[ a ] x" gives "a". "[]" is a section too, with an empty
    // name.
    const auto close = line.find(']');
    if (close == std::string_view::npos)
        return std::nullopt;
    return Trim(line.substr(1, close - 1));
}

bool HasKey(std::string_view line, std::string_view key)
{
    // Only the first "=" separates, so a value may contain more of them.
    const auto equals = line.find('=');
    return equals != std::string_view::npos && SameName(Trim(line.substr(0, equals)), key);
}

}  // namespace

uint32_t ProfileFileEditor::Load(std::string_view path)
{
    path_ = path;
    lines_.clear();
    std::string content;
    const uint32_t error = ReadWholeFile(path, content);
    // A missing file counts as an empty one, so Save can create it.
    if (error == kFileNotFound)
        return kSuccess;
    if (error)
        return error;

    size_t start = 0;
    bool styleKnown = false;
    while (start < content.size()) {
        size_t end = content.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            // The last line has no line end; the empty `end` records that, and code adding lines
            // after it must fill it in first.
            lines_.push_back({content.substr(start), ""});
            break;
        }
        // "\r\n" is taken as one line end, a lone "\r" or "\n" as well. For "a=1\r\nb=2", end is 3
        // and next is 5.
        size_t next = end + ((content[end] == '\r' && end + 1 < content.size() && content[end + 1] == '\n') ? 2 : 1);
        lines_.push_back({content.substr(start, end - start), content.substr(end, next - end)});
        if (!styleKnown) {
            // The file's first line end becomes the one used for added lines.
            newline_ = lines_.back().end;
            styleKnown = true;
        }
        start = next;
    }
    return kSuccess;
}

// The first section of that name wins. The span holds indices: the header's line, and one past the
// section's last line, which is the next header or the end of the file.
std::optional<ProfileFileEditor::Span> ProfileFileEditor::FindSection(std::string_view section) const
{
    for (size_t i = 0; i < lines_.size(); ++i) {
        auto name = SectionName(lines_[i].text);
        if (!name || !SameName(*name, Trim(section)))
            continue;
        size_t end = i + 1;
        while (end < lines_.size() && !SectionName(lines_[end].text))
            ++end;
        return Span{i, end};
    }
    return std::nullopt;
}

ProfileFileEditor::Span ProfileFileEditor::AppendSection(std::string_view section)
{
    // Without this the new header would be joined to an unfinished last line.
    if (!lines_.empty() && lines_.back().end.empty())
        lines_.back().end = newline_;
    lines_.push_back({"[" + std::string(section) + "]", newline_});
    return Span{lines_.size() - 1, lines_.size()};
}

// Replaces the first line with this key and keeps its line end, or adds a new line, creating the
// section if needed.
void ProfileFileEditor::SetString(std::string_view section, std::string_view key, std::string_view value)
{
    std::string text = std::string(key) + "=" + std::string(value);
    auto span = FindSection(section);
    if (!span)
        span = AppendSection(section);
    for (size_t i = span->header + 1; i < span->end; ++i) {
        if (HasKey(lines_[i].text, key)) {
            lines_[i].text = std::move(text);
            return;
        }
    }
    // New keys go after the section's last non-blank line, so blank lines
    // that separate it from the next section stay where they are.
    size_t at = span->end;
    // For "[a]", "x=1", "", "[b]" the span ends at 3 and `at` drops to 2, just after "x=1". It
    // stops below the header, so the line before `at` exists.
    while (at > span->header + 1 && Trim(lines_[at - 1].text).empty())
        --at;
    if (lines_[at - 1].end.empty())
        lines_[at - 1].end = newline_;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), Line{std::move(text), newline_});
}

// Keeps the header and drops everything below it, comments and blank lines included. A missing
// section is added empty.
void ProfileFileEditor::ClearSection(std::string_view section)
{
    auto span = FindSection(section);
    if (!span) {
        AppendSection(section);
        return;
    }
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(span->header + 1),
                 lines_.begin() + static_cast<std::ptrdiff_t>(span->end));
    if (lines_[span->header].end.empty())
        lines_[span->header].end = newline_;
}

uint32_t ProfileFileEditor::Save() const
{
    std::string content;
    for (const Line& line : lines_)
        content += line.text + line.end;
    return ReplaceFileContent(path_, content);
}

uint32_t WriteProfileString(std::string_view path, std::string_view section, std::string_view key,
                            std::string_view value)
{
    ProfileFileEditor editor;
    // Stopping here keeps a file that could not be read from being replaced by the new entry
    // alone.
    if (uint32_t error = editor.Load(path))
        return error;
    editor.SetString(section, key, value);
    return editor.Save();
}

uint32_t ClearProfileSection(std::string_view path, std::string_view section)
{
    ProfileFileEditor editor;
    if (uint32_t error = editor.Load(path))
        return error;
    editor.ClearSection(section);
    return editor.Save();
}

}  // namespace machine
