/*
 * Carries out the machine tool's sub-commands on the registry, paths, version and spooler setting
 * of a machine root. A handler checks its argument count, resolves a key through ParseKey where it
 * takes one, and hands the work to the machine or registry functions. Their error numbers go
 * through Report, which makes them the exit status; wrong usage and unknown root keys end with 2
 * before anything is read or written.
 */
#include "commands.h"

#include "machine/errors.h"
#include "machine/paths.h"
#include "machine/pending_operations.h"
#include "machine/reg_key.h"
#include "machine/registry_roots.h"
#include "machine/root.h"
#include "machine/spooler.h"
#include "machine/system_info.h"
#include "registry/registry.h"
#include "registry_printer.h"

#include <cstdio>
#include <cstdlib>

namespace {

using machine::RegistryRoot;

// The root stays null until ParseKey succeeds, so handlers use it only after a true result.
struct KeyName {
    const RegistryRoot* root = nullptr;
    std::string path;
};

// "HKLM\Software\X" or "HKEY_LOCAL_MACHINE\Software\X". Only "\" separates
// keys, as in the registry itself: "/" is part of a key's name
// ("...\Monitors\Standard TCP/IP Port").
bool ParseKey(const std::string& text, KeyName& key)
{
    // Without a backslash, find gives npos and the whole text is the root name. "HKLM\Software\X"
    // splits into "HKLM" and "Software\X"; plain "HKLM" leaves an empty path, which means the root
    // key itself.
    const std::string rootText = text.substr(0, text.find('\\'));
    if (const RegistryRoot* root = machine::FindRegistryRoot(rootText, true)) {
        key.root = root;
        key.path = rootText.size() < text.size() ? text.substr(rootText.size() + 1) : "";
        return true;
    }
    std::fprintf(stderr, "machine: unknown root key in \"%s\" (use HKLM, HKCU, HKCR, HKU, HKCC or their long names)\n",
                 text.c_str());
    return false;
}

// Error 0 prints nothing and gives status 0, so a handler can return a call's result through here
// without testing it first.
int Report(const char* what, const std::string& subject, uint32_t error)
{
    if (error == 0)
        return 0;
    std::fprintf(stderr, "machine: %s %s: error %u: %s\n", what, subject.c_str(), error,
                 machine::ErrorMessageText(error).c_str());
    return 1;
}

// A file named on the command line: a host path ("/...", as a shell user
// types it) in its Windows form, anything else as the machine reads it.
std::string MachineFile(const std::string& argument)
{
    // "/tmp/a.reg" is converted, while "C:\a.reg" passes through unchanged. The test for an empty
    // argument comes before its first character is read.
    return !argument.empty() && argument[0] == '/' ? machine::ToWindowsPath(argument) : argument;
}

int Usage(const char* synopsis)
{
    std::fprintf(stderr, "usage: machine %s\n", synopsis);
    return 2;
}

}  // namespace

int CmdInit(const Arguments& args)
{
    if (!args.empty())
        return Usage("init");
    const auto root = machine::RootDirectory();
    // The root has to exist before the registry store inside it can be opened, so this step comes
    // first and its failure ends the command.
    if (uint32_t error = machine::CreateRoot(root))
        return Report("init", root.string(), error);
    machine::RegKey probe;  // opens (and on first use creates) the registry store
    if (uint32_t error = probe.Open(MKEY_LOCAL_MACHINE, ""))
        return Report("open registry of", root.string(), error);
    // Standard output gets only the path, and only after both steps succeeded; errors go to
    // standard error, so a script can capture the result.
    std::printf("%s\n", root.c_str());
    return 0;
}

int CmdTree(const Arguments& args)
{
    if (args.size() > 1)
        return Usage("tree [KEY]");
    if (args.empty()) {
        // Roots without an abbreviation are skipped. The first root that fails ends the listing
        // with status 1, after the trees before it have been printed.
        for (const RegistryRoot& root : machine::kRegistryRoots)
            if (root.abbreviation)
                if (uint32_t error = PrintRegistryTree(stdout, root.key(), root.name, ""))
                    return Report("tree", root.name, error);
        return 0;
    }
    KeyName key;
    if (!ParseKey(args[0], key))
        return 2;
    return Report("tree", args[0], PrintRegistryTree(stdout, key.root->key(), key.root->name, key.path));
}

int CmdGet(const Arguments& args)
{
    KeyName key;
    if (args.size() != 2)
        return Usage("get KEY NAME");
    if (!ParseKey(args[0], key))
        return 2;
    machine::RegKey open;
    if (uint32_t error = open.Open(key.root->key(), key.path.c_str()))
        return Report("open", args[0], error);
    uint32_t type = 0, size = 0;
    // The first query passes no buffer and only learns the data's size; the second fills a string
    // of that size. The type from the second call then decides how the bytes are shown.
    if (uint32_t error = MachineRegQueryValue(open.get(), args[1].c_str(), &type, nullptr, &size))
        return Report("get", args[1], error);
    std::string data(size, '\0');
    if (uint32_t error = MachineRegQueryValue(open.get(), args[1].c_str(), &type, data.data(), &size))
        return Report("get", args[1], error);
    std::printf("%s\n", FormatValue(type, data).c_str());
    return 0;
}

int CmdSet(const Arguments& args)
{
    // The switch counts only as the first argument. It is dropped from the copy, so both forms
    // must leave exactly KEY, NAME and VALUE: "-d HKLM\X N 42" leaves three.
    const bool number = !args.empty() && (args[0] == "-d" || args[0] == "--dword");
    const Arguments rest(args.begin() + (number ? 1 : 0), args.end());
    KeyName key;
    if (rest.size() != 3)
        return Usage("set [-d|--dword] KEY NAME VALUE");
    if (!ParseKey(rest[0], key))
        return 2;
    if (number) {
        char* end = nullptr;
        // Base 0 lets the prefix choose the notation, so 42 and 0x2A give the same number. Parsing
        // "12x" stops at the "x", which the test of *end rejects; empty text needs its own test,
        // since there end already points at the terminator.
        const unsigned long value = std::strtoul(rest[2].c_str(), &end, 0);
        if (rest[2].empty() || *end)
            return Usage("set --dword KEY NAME NUMBER   (decimal, or hexadecimal with 0x)");
        return Report("set", rest[1],
                      CRegistry::SetValue(key.path.c_str(), rest[1].c_str(), static_cast<uint32_t>(value), key.root->key()));
    }
    return Report("set", rest[1], CRegistry::SetValue(key.path.c_str(), rest[1].c_str(), rest[2].c_str(), key.root->key()));
}

int CmdDelete(const Arguments& args)
{
    KeyName key;
    if (args.empty() || args.size() > 2)
        return Usage("delete KEY [NAME]");
    if (!ParseKey(args[0], key))
        return 2;
    // The number of arguments decides what is deleted: with a name only that value goes, without
    // one the key itself.
    if (args.size() == 2)
        return Report("delete", args[1], CRegistry::DeleteValue(key.path.c_str(), args[1].c_str(), key.root->key()));
    return Report("delete", args[0], CRegistry::DeleteSubKey(key.path.c_str(), key.root->key()));
}

int CmdLoad(const Arguments& args)
{
    if (args.size() != 1)
        return Usage("load FILE");
    return Report("load", args[0], CRegistry::LoadFromFile(MachineFile(args[0]).c_str()));
}

int CmdSave(const Arguments& args)
{
    KeyName key;
    if (args.size() != 2)
        return Usage("save KEY FILE");
    if (!ParseKey(args[0], key))
        return 2;
    // SaveToFile calls this for what it leaves out of the dump. A null value name means that a
    // whole key is missing, otherwise a single value is. It only prints; the exit status comes
    // from SaveToFile's own result.
    auto tellOmission = [](const CRegistry::DumpOmission& omission) {
        if (omission.value)
            std::fprintf(stderr, "machine: save: left out value \"%s\" of %s: error %u: %s\n", omission.value,
                         omission.key, omission.error, machine::ErrorMessageText(omission.error).c_str());
        else
            std::fprintf(stderr, "machine: save: left out %s with its subkeys: error %u: %s\n", omission.key,
                         omission.error, machine::ErrorMessageText(omission.error).c_str());
    };
    return Report("save", args[1],
                  CRegistry::SaveToFile(key.path.c_str(), MachineFile(args[1]).c_str(), key.root->key(),
                                        tellOmission));
}

int CmdPath(const Arguments& args)
{
    if (args.size() != 1)
        return Usage("path WINDOWS-PATH");
    const auto host = machine::ToHostPath(args[0]);
    // ToHostPath has no error number of its own to pass on, so an empty result is reported as path
    // not found, with status 1.
    if (host.empty())
        return Report("path", args[0], machine::kPathNotFound);
    std::printf("%s\n", host.c_str());
    return 0;
}

int CmdWinPath(const Arguments& args)
{
    if (args.size() != 1)
        return Usage("winpath HOST-PATH");
    std::printf("%s\n", machine::ToWindowsPath(args[0]).c_str());
    return 0;
}

int CmdVersion(const Arguments& args)
{
    // One argument sets the version; none lists the presets, and more than one is a usage error.
    if (args.size() == 1)
        return Report("version", args[0], machine::WriteSystemVersion(args[0]));
    if (!args.empty())
        return Usage("version [PRESET]");
    std::printf("presets:");
    for (auto preset : machine::SystemVersionPresets())
        std::printf(" %.*s", static_cast<int>(preset.size()), preset.data());
    std::printf("\n");
    return 0;
}

int CmdBoot(const Arguments& args)
{
    if (!args.empty())
        return Usage("boot");
    return Report("boot", machine::RootDirectory().string(), machine::RunPendingOperations());
}

int CmdSpooler(const Arguments& args)
{
    if (args.empty()) {
        std::printf("%s\n", machine::SpoolerSetting().c_str());
        return 0;
    }
    if (args.size() > 2)
        return Usage("spooler [local | cups SERVER]");
    // With one argument, as in "spooler local", the server is passed as empty text; judging the
    // combination is left to WriteSpoolerSetting.
    const uint32_t error = machine::WriteSpoolerSetting(args[0], args.size() == 2 ? args[1] : std::string());
    // Error 87 is answered with the usage line and status 2; other errors are reported with status
    // 1.
    return error == 87 ? Usage("spooler [local | cups SERVER]") : Report("spooler", args[0], error);
}
