/*
 * Edits an INI file as a list of lines, so that lines an edit leaves alone keep their text and
 * their own line endings. Load splits the file into that list, SetString and ClearSection change
 * it in memory through SetLine and RemoveLines, and Save joins it again and replaces the file.
 * Load has to come first, since it sets the path that Save writes to. The two free functions at
 * the end run this sequence for a single change and stop at the first error, before anything is
 * written.
 */
#include "machine/ini_file.h"

#include "machine/error_boundary.h"
#include "machine/errors.h"
#include "machine/files.h"
#include "machine/text.h"

namespace machine {
namespace {

using text::EqualNoCase;
using text::TrimBlanks;

// The name of a "[section]" line, or nothing for any other line.
std::optional<std::string_view> SectionName(std::string_view line)
{
    line = TrimBlanks(line);
    if (line.empty() || line.front() != '[')
        return std::nullopt;
    const auto close = line.find(']');
    if (close == std::string_view::npos)
        return std::nullopt;
    // The first "]" ends the name and the rest of the line is ignored: "[ Main ] ; note" gives
    // "Main".
    return TrimBlanks(line.substr(1, close - 1));
}

// Only the part before the first "=" counts, so a value may hold more of them. A line ";Key=1"
// does not match "Key", because the semicolon stays part of the compared name.
bool HasKey(std::string_view line, std::string_view key)
{
    const auto equals = line.find('=');
    return equals != std::string_view::npos && EqualNoCase(TrimBlanks(line.substr(0, equals)), key);
}

}  // namespace

uint32_t IniFileEditor::Load(std::string_view path)
{
    return ErrorBoundary(kNotEnoughMemory, [&]() -> uint32_t {
        path_ = path;
        lines_.clear();
        byteOrderMark_.clear();
        std::string content;
        const uint32_t error = ReadWholeFile(path, content);
        // A file that does not exist loads as an empty list, so an edit can start from nothing.
        if (error == kFileNotFound)
            return kSuccess;
        if (error)
            return error;

        // The mark is no part of the first line: kept aside, it neither hides
        // a first "[section]" header nor gets lost on saving.
        std::string_view rest = text::SkipByteOrderMark(content);
        byteOrderMark_ = content.substr(0, content.size() - rest.size());
        bool styleKnown = false;
        while (!rest.empty()) {
            const size_t end = rest.find_first_of("\r\n");
            // A last line without a line ending is kept with an empty `end`, which the editing
            // methods look for before they put a line after it.
            if (end == std::string_view::npos) {
                lines_.push_back({std::string(rest), ""});
                break;
            }
            // "\r\n" is one ending of two bytes, a lone "\r" or "\n" one of a single byte. In
            // "a\r\nb" `end` is 1 and `next` is 3, so the next round starts at "b".
            const size_t next = end + (rest.substr(end, 2) == "\r\n" ? 2 : 1);
            lines_.push_back(
                {std::string(rest.substr(0, end)), std::string(rest.substr(end, next - end))});
            // The first ending found becomes the style of lines added later; mixed endings further
            // down stay as they are.
            if (!styleKnown) {
                newline_ = lines_.back().end;
                styleKnown = true;
            }
            rest.remove_prefix(next);
        }
        return kSuccess;
    });
}

std::optional<IniFileEditor::Span> IniFileEditor::FindSection(std::string_view section) const
{
    for (size_t i = 0; i < lines_.size(); ++i) {
        auto name = SectionName(lines_[i].text);
        if (!name || !EqualNoCase(*name, TrimBlanks(section)))
            continue;
        // The section reaches to the next header or the end of the list, and `end` is one past its
        // last line. Of several sections with the same name only the first is found.
        size_t end = i + 1;
        while (end < lines_.size() && !SectionName(lines_[end].text))
            ++end;
        return Span{i, end};
    }
    return std::nullopt;
}

IniFileEditor::Span IniFileEditor::AppendSection(std::string_view section)
{
    // Without an ending here, the new header would run on from the old last line when Save joins
    // them.
    if (!lines_.empty() && lines_.back().end.empty())
        lines_.back().end = newline_;
    lines_.push_back({"[" + std::string(section) + "]", newline_});
    return Span{lines_.size() - 1, lines_.size()};
}

uint32_t IniFileEditor::SetString(std::string_view section, std::string_view key,
                                  std::string_view value)
{
    return ErrorBoundary(kNotEnoughMemory, [&]() -> uint32_t {
        SetLine(section, key, value);
        return kSuccess;
    });
}

uint32_t IniFileEditor::ClearSection(std::string_view section)
{
    return ErrorBoundary(kNotEnoughMemory, [&]() -> uint32_t {
        RemoveLines(section);
        return kSuccess;
    });
}

void IniFileEditor::SetLine(std::string_view section, std::string_view key, std::string_view value)
{
    std::string text = std::string(key) + "=" + std::string(value);
    auto span = FindSection(section);
    if (!span)
        span = AppendSection(section);
    // The first line with the key gets the new text and keeps its ending; a later duplicate is
    // left alone.
    for (size_t i = span->header + 1; i < span->end; ++i) {
        if (HasKey(lines_[i].text, key)) {
            lines_[i].text = std::move(text);
            return;
        }
    }
    // New keys go after the section's last non-blank line, so blank lines
    // that separate it from the next section stay where they are.
    size_t at = span->end;
    // With the header at 0, "a=1" at 1, a blank line at 2 and the next header at 3, `at` goes from
    // 3 to 2 and the new key lands before the blank line. It never passes the header, so `at - 1`
    // below is a valid index.
    while (at > span->header + 1 && TrimBlanks(lines_[at - 1].text).empty())
        --at;
    if (lines_[at - 1].end.empty())
        lines_[at - 1].end = newline_;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), Line{std::move(text), newline_});
}

void IniFileEditor::RemoveLines(std::string_view section)
{
    auto span = FindSection(section);
    if (!span) {
        // Clearing a section that is not there still leaves its empty header in the list.
        AppendSection(section);
        return;
    }
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(span->header + 1),
                 lines_.begin() + static_cast<std::ptrdiff_t>(span->end));
    if (lines_[span->header].end.empty())
        lines_[span->header].end = newline_;
}

uint32_t IniFileEditor::Save() const
{
    return ErrorBoundary(kNotEnoughMemory, [&]() -> uint32_t {
        std::string content = byteOrderMark_;
        for (const Line& line : lines_)
            content.append(line.text).append(line.end);
        return ReplaceFileContent(path_, content);
    });
}

uint32_t WriteIniString(std::string_view path, std::string_view section, std::string_view key,
                        std::string_view value)
{
    IniFileEditor editor;
    if (uint32_t error = editor.Load(path))
        return error;
    if (uint32_t error = editor.SetString(section, key, value))
        return error;
    return editor.Save();
}

uint32_t ClearIniSection(std::string_view path, std::string_view section)
{
    IniFileEditor editor;
    if (uint32_t error = editor.Load(path))
        return error;
    if (uint32_t error = editor.ClearSection(section))
        return error;
    return editor.Save();
}

}  // namespace machine
