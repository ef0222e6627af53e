// ZNDelAll.exe /P"<install directory>" /I0x<installer process id>
//
// The last step of removing the product: once the installer that started
// it has ended (it may be running from the install directory), removes
// the installation's files that the installer left queued for the next
// start inside the install directory, and the folders that leaves empty;
// whatever else is there stays. Exit code 0 when none of those files is
// left, 1 when some could not be removed, 87 for a missing or unusable /P
// switch.
//
// The installer starts it from a copy of its own in the temporary
// directory (or as UnInstKit.exe in the Windows directory) and hands that
// copy over as it starts it: the program removes it, as a running
// program's file may be removed at once here.
#include "uninstaller/install_directory.h"

#include "machine/files.h"
#include "machine/paths.h"
#include "machine/process.h"

#include <strings.h>

#include <cstdlib>
#include <string>

namespace {

constexpr int kRemoved = 0;
constexpr int kNotRemoved = 1;
constexpr int kBadArguments = 87;
constexpr std::chrono::seconds kInstallerEndLimit{60};

struct Arguments {
    std::string directory;
    int installer = 0;
};

std::string WithoutQuotes(std::string text)
{
    while (!text.empty() && (text.front() == '"' || text.front() == ' '))
        text.erase(0, 1);
    while (!text.empty() && (text.back() == '"' || text.back() == ' '))
        text.pop_back();
    return text;
}

// Switches begin with "/" or "-" and are read without regard to case.
Arguments Parse(int argc, char** argv)
{
    Arguments arguments;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.size() < 2 || (argument[0] != '/' && argument[0] != '-'))
            continue;
        if (strncasecmp(argument.c_str() + 1, "P", 1) == 0)
            arguments.directory = WithoutQuotes(argument.substr(2));
        else if (strncasecmp(argument.c_str() + 1, "I", 1) == 0)
            arguments.installer = static_cast<int>(std::strtol(argument.c_str() + 2, nullptr, 16));
    }
    return arguments;
}

bool IsWithinFolder(const std::string& path, std::string folder)
{
    while (!folder.empty() && folder.back() == '\\')
        folder.pop_back();
    return path.size() > folder.size() && path[folder.size()] == '\\' &&
           strncasecmp(path.data(), folder.data(), folder.size()) == 0;
}

// Only the installer's copy goes; the program in its package stays.
void RemoveOwnCopy()
{
    const std::string self = machine::ModuleFileName();
    const std::string windowsCopy = machine::WindowsDirectory() + "\\UnInstKit.exe";
    if (IsWithinFolder(self, machine::TempDirectory()) ||
        (self.size() == windowsCopy.size() && strncasecmp(self.data(), windowsCopy.data(), self.size()) == 0))
        machine::DeleteOneFile(self);
}

}  // namespace

int main(int argc, char** argv)
{
    RemoveOwnCopy();
    const Arguments arguments = Parse(argc, argv);
    if (arguments.directory.empty() || !uninstaller::MayRemove(arguments.directory))
        return kBadArguments;
    uninstaller::WaitForProcessEnd(arguments.installer, kInstallerEndLimit);
    return uninstaller::RemoveInstalledFiles(arguments.directory) ? kRemoved : kNotRemoved;
}
