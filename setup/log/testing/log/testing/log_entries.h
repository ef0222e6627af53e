// Reading a test program's run log back: the entries its assertions look for.
#pragma once

#include "machine/paths.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// The entries of the log that the program named `program` writes in the
// machine's temporary directory, each without its time stamp.
inline std::vector<std::string> LogEntries(const std::string& program)
{
    const auto path = machine::ToHostPath(machine::TempDirectory() + program + ".log");
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        std::string line = text.substr(start, end - start);
        if (line.size() > 12 && line[0] == '[' && line[9] == ']')
            line = line.substr(12);
        lines.push_back(line);
    }
    return lines;
}

// Whether one of those entries is exactly `line`.
inline bool LogHasEntry(const std::string& program, const std::string& line)
{
    const std::vector<std::string> entries = LogEntries(program);
    return std::find(entries.begin(), entries.end(), line) != entries.end();
}
