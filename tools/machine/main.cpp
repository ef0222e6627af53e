// machine: looks after a machine root for the people who support an
// installation — creates it, shows and edits its registry, loads and saves
// registry dump files, maps paths, sets the Windows version it stands for,
// carries out what was left for the next start.
#include "commands.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

namespace {

struct Command {
    const char* name;
    int (*run)(const Arguments&);
    const char* help;
};

constexpr Command kCommands[] = {
    {"init", CmdInit, "init                         create the root (KORVANE_ROOT) and print where it is"},
    {"tree", CmdTree, "tree [KEY]                   print the registry, or one key and its subkeys"},
    {"get", CmdGet, "get KEY NAME                 print one value"},
    {"set", CmdSet, "set [--dword] KEY NAME VALUE write a text (or number) value"},
    {"delete", CmdDelete, "delete KEY [NAME]            delete a value, or a key with its subkeys"},
    {"load", CmdLoad, "load FILE                    write the keys and values of a registry dump file"},
    {"save", CmdSave, "save KEY FILE                write a key tree into a new registry dump file"},
    {"path", CmdPath, "path WINDOWS-PATH            the host path that the installer reaches through a Windows-form path"},
    {"winpath", CmdWinPath, "winpath HOST-PATH            the Windows form of a host path"},
    {"boot", CmdBoot, "boot                         carry out the file replacements and deletions left for the next start"},
    {"spooler", CmdSpooler, "spooler [local | cups SERVER]  show or set the printers' back end (SERVER: host:port or cupsd's socket)"},
    {"version", CmdVersion, "version [PRESET]             make the machine another Windows version (no PRESET: list)"},
};

int Help(std::FILE* out)
{
    std::fprintf(out, "usage: machine COMMAND [ARGUMENTS]\n"
                      "The machine root is KORVANE_ROOT, else $XDG_DATA_HOME/korvane/machine.\n"
                      "KEY is ROOT\\path, ROOT one of HKLM HKCU HKCR HKU HKCC (or the long names).\n"
                      "FILE is a Windows-form path or a host path; save writes only inside the root\n"
                      "(drive C: and writable drives), as the installer does.\n\n");
    for (const Command& command : kCommands)
        std::fprintf(out, "  %s\n", command.help);
    return out == stdout ? 0 : 2;
}

// Runs one command; running out of memory ends it with a message, not a crash.
int Run(const Command& command, char** first, char** last)
{
    try {
        return command.run(Arguments(first, last));
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "machine: %s: out of memory\n", command.name);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "machine: %s: %s\n", command.name, error.what());
    }
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Help(stderr);
    if (!std::strcmp(argv[1], "help") || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))
        return Help(stdout);
    for (const Command& command : kCommands)
        if (!std::strcmp(argv[1], command.name))
            return Run(command, argv + 2, argv + argc);
    std::fprintf(stderr, "machine: unknown command \"%s\"\n", argv[1]);
    return Help(stderr);
}
