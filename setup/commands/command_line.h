// The text forms of commands and their parameter lists.
#pragma once

#include "commands/command_record.h"

#include <string>
#include <string_view>
#include <vector>

namespace command_text {

// Splits at `separators`, skipping empty pieces (a run of separators
// counts as one), and trims each piece of spaces and tabs; at most
// `maxPieces`, the rest is dropped.
std::vector<std::string> SplitPieces(std::string_view text, std::string_view separators,
                                     size_t maxPieces);

// A command-section line: "TYPE" or "TYPE = p1, p2, p3". Parameters past
// the third are dropped; nothing in the texts is interpreted.
CommandRecord ParseCommandLine(std::string_view line);

// Whether `text` starts with "CT_" in any case: a command line, not a page.
bool IsCommandLine(std::string_view text);

// The key of a profile line ("KEY = value", or the line itself) and its
// value, each trimmed of spaces and tabs.
std::string LineKey(std::string_view line);
std::string LineValue(std::string_view line);

bool ContainsNoCase(std::string_view text, std::string_view part);

}  // namespace command_text
