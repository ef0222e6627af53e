/*
 * Writes a test page as a new numbered text file, claiming a free name first and filling it
 * second.
 */
#include "common/test_page.h"

#include "machine/directories.h"
#include "machine/files.h"

#include <cstdio>

namespace helper {

std::string WriteTestPage(const std::string& printer)
{
    machine::CreateDirectoryPath(kTestPageFolder);
    for (unsigned n = 1; n < 10000; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "\\TESTPAGE_%04u.txt", n);
        const std::string path = kTestPageFolder + std::string(name);
        if (machine::CreateNewFile(path) != 0)
            continue;
        if (machine::ReplaceFileContent(path, "Printer=" + printer + "\r\n") == 0)
            return path;
        // The claimed file is removed again and no further number is tried.
        machine::DeleteOneFile(path);
        return {};
    }
    return {};
}

}  // namespace helper
