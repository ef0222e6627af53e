/*
 * Works out where the product is installed and which port it uses, and makes or removes the
 * destination's directories when the choice changes. Initialize runs first and fills the fields
 * from the earlier installation's record, the data profile and the machine. SetDestination later
 * moves the run: it removes the old chain, records the new path and creates the new chain. The two
 * chain methods share created_, which CreateDirectoryChain appends to and RemoveDirectoryChain
 * takes from, so directories that were there before the run are left alone.
 */
#include "env/install_paths.h"

#include "env/env_text.h"
#include "env/install_env.h"
#include "env/platform.h"
#include "log/log.h"
#include "machine/directories.h"
#include "machine/errors.h"
#include "profile/text.h"
#include "registry/registry.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr const char* kProgramInfo = "PROGRAM_INFO";

// SetDestination compares paths in this form, so "D:\App\" and "D:\App" count as the same place,
// and "\Install" can be appended without doubling the separator. A lone "\" is kept.
std::string WithoutTrailingBackslash(std::string path)
{
    while (path.size() > 1 && path.back() == '\\')
        path.pop_back();
    return path;
}

// Leaves at most 259 bytes, so that a copy with its closing null fits in 260.
std::string CutModelText(const std::string& text)
{
    return std::string(profile_text::CutAtBoundary(text, CInstallPaths::kModelTextSize - 1));
}

// Where the path's own levels start: after "C:\" or "\\server\share\".
size_t FirstLevelEnd(const std::string& path)
{
    // For "\\srv\pub\App" the server ends at index 5 and the share at 9, so the result is 10,
    // where "App" starts. A share with nothing below it gives the whole length, which leaves
    // RemoveDirectoryChain nothing to remove.
    if (path.compare(0, 2, "\\\\") == 0) {
        const size_t server = path.find('\\', 2);
        const size_t share = server == std::string::npos ? server : path.find('\\', server + 1);
        return share == std::string::npos ? path.size() : share + 1;
    }
    const size_t root = path.find('\\');
    return root == std::string::npos ? path.size() : root + 1;
}

}  // namespace

void CInstallPaths::Initialize(const std::string& programDirectory)
{
    const CModelInfo& info = env_.Model();
    manufacturer = CutModelText(info.manufacturer);
    model = CutModelText(info.model);
    vidPid = CutModelText(info.vidPid);
    sourceDir = programDirectory;

    // The start value is kept twice: destinationDir follows the user's choices, while
    // defaultDestination stays as it is here for SetDestination to return to. Both may still hold
    // "$" macros.
    destinationDir = InitialDestination();
    defaultDestination = destinationDir;
    destinationInstallDir = destinationDir + "\\Install";

    port = DefaultPort();
    BuildPlatformKeyAndDirectory();
}

// Tries the earlier installation's recorded directory, then the package's DESTINATION_DIR, then
// program files\manufacturer\program name.
std::string CInstallPaths::InitialDestination() const
{
    const CInstallEnv& env = env_;
    char recorded[CInstallEnv::kPathSize] = {};
    const std::string& installedKey = env.RegistryKeys().installed;
    // A recorded value that is present but empty is passed over like a missing one.
    if (!installedKey.empty() &&
        CRegistry::GetValue(installedKey.c_str(), "Dest_Dir", recorded, HKEY_LOCAL_MACHINE,
                            sizeof(recorded)) == 0 &&
        recorded[0])
        return WithoutTrailingBackslash(recorded);
    std::string configured;
    if (env.DataProfile().GetString(kProgramInfo, "DESTINATION_DIR", configured))
        return WithoutTrailingBackslash(configured);
    return WithoutTrailingBackslash(env.SystemDirs().programFiles + "\\" + env.Model().manufacturer +
                                    "\\" + env.Model().programName);
}

// A level that cannot be made for a reason other than that it exists ends
// the creation.
bool CInstallPaths::CreateDirectoryChain(const std::string& directory)
{
    if (directory.empty())
        return false;
    // Each pass handles the path up to the next backslash. "C:\A\B" starts at 3 and gives "C:\A",
    // then "C:\A\B"; end is then 7, past the length of 6, and the loop stops.
    for (size_t end = FirstLevelEnd(directory); end <= directory.size();) {
        size_t next = directory.find('\\', end);
        if (next == std::string::npos)
            next = directory.size();
        const std::string level = directory.substr(0, next);
        // The recorder is asked only about missing levels and before the directory is made, so the
        // journal never lacks a directory that exists on disk because of this run. With no
        // recorder set, levels are made unjournaled.
        if (!machine::DirectoryExists(level) && recordDirectory_ && !recordDirectory_(level)) {
            env_.Log().Write("Create directory fail: %s cannot be recorded", level.c_str());
            return false;
        }
        // Only a level made by this very call enters created_; one that already existed must stay
        // out, or a later change of destination could remove it.
        const uint32_t result = machine::CreateOneDirectory(level);
        if (result == machine::kSuccess)
            created_.push_back(level);
        else if (result != machine::kAlreadyExists)
            return false;
        end = next + 1;
    }
    return machine::DirectoryExists(directory);
}

// Removes the directory and then each parent while they are empty, but only
// directories this run created itself (deepest first): a directory that was
// there before, or that holds anything, stays, and so do its parents.
void CInstallPaths::RemoveDirectoryChain(const std::string& directory)
{
    std::string level = directory;
    const size_t top = FirstLevelEnd(directory);
    while (level.size() > top) {
        // Compared without regard to case, because Windows paths may be spelled differently from
        // the form they were created in. The search runs from the newest entry back.
        const auto own = std::find_if(created_.rbegin(), created_.rend(), [&level](const std::string& made) {
            return profile_text::EqualNoCase(made, level);
        });
        if (own == created_.rend() || machine::RemoveEmptyDirectory(level) != machine::kSuccess)
            return;
        // A reverse iterator's base() is one element further on, so next() is needed first to
        // erase the entry that was found.
        created_.erase(std::next(own).base());
        // Steps up to the parent: "C:\A\B" becomes "C:\A", and there the last backslash, at 2,
        // lies before top (3), so the root is never tried.
        const size_t slash = level.find_last_of('\\');
        if (slash == std::string::npos || slash < top)
            return;
        level.resize(slash);
    }
}

// A configured port counts only if the system has it; otherwise the choice falls to LPT1: or, for
// USB-only packages and machines without LPT1:, to FILE:.
std::string CInstallPaths::DefaultPort() const
{
    std::string configured;
    if (env_.DataProfile().GetString(kProgramInfo, "DEFAULT_PORT", configured) &&
        env_.PortExists(configured))
        return configured;
    if (env_.Options().usbOnly)
        return "FILE:";
    return env_.PortExists("LPT1:") ? "LPT1:" : "FILE:";
}

void CInstallPaths::BuildPlatformKeyAndDirectory()
{
    // Cleared first, so that a platform key that cannot be built leaves osDir empty instead of
    // holding an earlier value.
    osDir.clear();
    if (!BuildPlatformKey(env_.DataProfile(), osDefine, env_.Log()))
        return;
    env_.Log().Write("OS Define String = %s", osDefine.c_str());
    // OS_DIR maps the platform key to a directory name; without an entry the key itself is the
    // name.
    if (!env_.DataProfile().GetString("OS_DIR", osDefine.c_str(), osDir))
        osDir = osDefine;
    env_.Log().Write("OS Directory = %s", osDir.c_str());
}

void CInstallPaths::SetDestination(const std::string& directory)
{
    // The stored path may hold macros, so it is expanded before it is compared and before its
    // directories are looked up in created_.
    const std::string previous = env_.ExpandMacros(destinationDir);
    std::string next = directory;
    if (next.empty()) {
        next = env_.ExpandMacros(defaultDestination);
        env_.Log().Write("Reset Destination Directory [%s]", next.c_str());
    }
    next = WithoutTrailingBackslash(next);
    // Choosing the same directory again must stop here, or the chain below would be removed and
    // made anew.
    if (profile_text::EqualNoCase(previous, next))
        return;

    // Runs while the old path is still known; the levels the old and new paths share are removed
    // too if empty, and made again by the creation at the end.
    RemoveDirectoryChain(previous);
    env_.Log().Write("Set Destination ==> %s", next.c_str());
    destinationDir = next;
    destinationInstallDir = destinationDir + "\\Install";
    const std::string& installingKey = env_.RegistryKeys().installing;
    if (!installingKey.empty())
        CRegistry::SetValue(installingKey.c_str(), "Dest_Dir", destinationDir.c_str(),
                            HKEY_LOCAL_MACHINE);
    CreateDirectoryChain(destinationDir);
}

void CInstallPaths::SetPort(const std::string& name)
{
    // An empty name returns to the default; a given name is taken without asking whether the port
    // exists.
    port = name.empty() ? DefaultPort() : name;
    env_.Log().Write("Set Port : %s", port.c_str());
}

void CInstallPaths::SetIP(const std::string& address)
{
    ipAddress = address;
    env_.Log().Write("Set IP : %s", ipAddress.c_str());
}

void CInstallPaths::SetPrinterInstalled(bool installed)
{
    printerInstalled = installed;
    if (installed)
        env_.Log().Write("Printer was installed");
}

// Touches no member, only its arguments, which is what lets a worker call it with copied texts.
bool CInstallPaths::FindDevice(const CExternalFnt& bridge, const std::string& manufacturer,
                               const std::string& model, const std::string& vidPid, bool requireLpt)
{
    std::vector<std::string> ports;
    int32_t count = 0;
    bridge.GetDevicePort(manufacturer, model, vidPid, ports, count);
    if (count < 1)
        return false;
    // Only the first reported port decides: with "USB001" before "LPT1:" the answer is false when
    // a parallel port is required.
    return !requireLpt || (!ports.empty() && UpperCase(ports.front()).find("LPT") != std::string::npos);
}

bool CInstallPaths::CheckDevice(bool requireLpt)
{
    if (!FindDevice(env_.Bridge(), manufacturer, model, vidPid, requireLpt))
        return false;
    // Set on success only; a later failed check does not take an earlier find back.
    deviceFound = true;
    return true;
}
