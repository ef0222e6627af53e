// The switches of the setup program's command line: /A directory, /D, /L
// language, /P port, /R, /S, /U, each also written with "-" and in either
// case. The line is cut at every '/' and '-', so a value cannot hold
// either character; the first character of each piece names the switch,
// the rest (without surrounding spaces, tabs and double quotes) is its
// value. Other letters are ignored.
#pragma once

#include "app/start_mode.h"

#include <cstdint>
#include <string>
#include <string_view>

struct SetupSwitches {
    // Install unless /D, /R or /U was given; the last of them wins.
    StartMode requestedMode = kStartInstall;
    bool silent = false;
    bool hasDestination = false;
    std::string destination;
    bool hasLanguage = false;
    uint16_t languageId = 0;  // decimal, or hexadecimal after 0x
    bool hasPort = false;
    std::string port;
};

SetupSwitches ParseSetupSwitches(std::string_view commandLine);

// The command line as one text: the arguments joined by spaces.
std::string JoinArguments(int argc, const char* const* argv);
