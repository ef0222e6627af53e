// The setup program's short help: its switches, its exit statuses and
// where the run's log goes, printed for --help, -h or /? before anything
// of a run starts, with or without a display.
#pragma once

#include <string>

// One of the arguments asks for the help.
bool AsksForUsage(int argc, const char* const* argv);

std::string SetupUsageText();
