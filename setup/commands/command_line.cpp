/*
 * Cuts command text into records and into the key and value around the first "=". ParseCommandLine
 * takes the type from LineKey, hands the rest of the line to SplitPieces and holds every text to
 * the field size. No function here keeps state between calls.
 */
#include "commands/command_line.h"

#include "env/env_text.h"
#include "profile/text.h"

namespace command_text {

std::vector<std::string> SplitPieces(std::string_view text, std::string_view separators,
                                     size_t maxPieces)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    while (pieces.size() < maxPieces && start < text.size()) {
        size_t end = text.find_first_of(separators, start);
        if (end == std::string_view::npos)
            end = text.size();
        // Only zero-length pieces are skipped; a piece made of blanks is kept as an empty text and
        // counts towards maxPieces.
        if (end > start)
            pieces.emplace_back(profile_text::TrimBlanks(text.substr(start, end - start)));
        start = end + 1;
    }
    return pieces;
}

CommandRecord ParseCommandLine(std::string_view line)
{
    CommandRecord record;
    record.type = CommandRecord::Field(LineKey(line));
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos)
        return record;
    // Skipped pieces move the later ones forward: "CT_X = a,,b" puts a in params[0] and b in
    // params[1].
    const std::vector<std::string> pieces = SplitPieces(line.substr(equals + 1), ",", 3);
    for (size_t i = 0; i < pieces.size(); ++i)
        record.params[i] = CommandRecord::Field(pieces[i]);
    return record;
}

bool IsCommandLine(std::string_view text)
{
    return text.size() >= 3 && profile_text::EqualNoCase(text.substr(0, 3), "CT_");
}

std::string LineKey(std::string_view line)
{
    return std::string(profile_text::TrimBlanks(line.substr(0, line.find('='))));
}

std::string LineValue(std::string_view line)
{
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos)
        return {};
    return std::string(profile_text::TrimBlanks(line.substr(equals + 1)));
}

bool ContainsNoCase(std::string_view text, std::string_view part)
{
    return ::UpperCase(std::string(text)).find(::UpperCase(std::string(part))) != std::string::npos;
}

}  // namespace command_text
