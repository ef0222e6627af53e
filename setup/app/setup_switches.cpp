/*
 * Turns the command line into SetupSwitches. The text is cut at each slash or hyphen; the first
 * character of a piece is the switch letter, in either case, and the trimmed rest is its value.
 * Unknown letters change nothing, and a later switch replaces an earlier one for the same setting,
 * so "/R /U" asks for an uninstall.
 */
#include "app/setup_switches.h"

#include <cctype>
#include <cstdlib>

namespace {

std::string_view TrimValue(std::string_view text)
{
    constexpr std::string_view kBlank = " \t\"";
    const size_t first = text.find_first_not_of(kBlank);
    if (first == std::string_view::npos)
        return {};
    // The result is a view into the caller's text. From a blank followed by "C:\Out" in quotes,
    // first is 2 and the last kept position 7, which leaves the six characters C:\Out.
    return text.substr(first, text.find_last_not_of(kBlank) - first + 1);
}

uint16_t ParseLanguage(std::string_view value)
{
    const std::string text(value);
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    // "0x409" skips two characters and is read in base 16, giving 1033, the same as "1033" in base
    // 10. A value without digits gives 0.
    return static_cast<uint16_t>(std::strtoul(text.c_str() + (hex ? 2 : 0), nullptr, hex ? 16 : 10));
}

void ApplySwitch(char letter, std::string_view value, SetupSwitches& switches)
{
    switch (std::toupper(static_cast<unsigned char>(letter))) {
    case 'A':
        switches.hasDestination = true;
        switches.destination = value;
        break;
    case 'D': switches.requestedMode = kStartDeleteAll; break;
    case 'L':
        switches.hasLanguage = true;
        switches.languageId = ParseLanguage(value);
        break;
    case 'P':
        switches.hasPort = true;
        switches.port = value;
        break;
    case 'R': switches.requestedMode = kStartReinstall; break;
    case 'S': switches.silent = true; break;
    case 'U': switches.requestedMode = kStartUninstall; break;
    default: break;
    }
}

}  // namespace

SetupSwitches ParseSetupSwitches(std::string_view commandLine)
{
    SetupSwitches switches;
    size_t start = commandLine.find_first_of("/-");
    while (start != std::string_view::npos) {
        const size_t end = commandLine.find_first_of("/-", start + 1);
        const std::string_view token = commandLine.substr(start + 1, end == std::string_view::npos
                                                                         ? std::string_view::npos
                                                                         : end - start - 1);
        if (!token.empty())
            ApplySwitch(token.front(), TrimValue(token.substr(1)), switches);
        start = end;
    }
    return switches;
}

std::string JoinArguments(int argc, const char* const* argv)
{
    std::string line;
    // Starts at 1 to leave out the program's own name.
    for (int i = 1; i < argc; ++i)
        line += (i > 1 ? " " : "") + std::string(argv[i]);
    return line;
}
