// The driver's INF file: where its data file is, whether it is signed,
// and its copy into the system's INF folder or driver store.
#include "printers/my_printer.h"

#include "env/install_env.h"
#include "env/platform.h"
#include "items/inf_file.h"
#include "log/log.h"
#include "machine/errors.h"
#include "machine/files.h"
#include "machine/text.h"
#include "profile/text.h"
#include "registry/registry.h"

namespace {

constexpr const char* kSetupKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Setup";
constexpr uint32_t kPlatformWindows2000 = 13;

std::string DirectoryOf(const std::string& path)
{
    // Only a backslash separates here; a bare file name gives an empty directory.
    const size_t slash = path.find_last_of('\\');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string ReadText(const char* name)
{
    // A value that is missing and one that is empty both come back as an empty string, which
    // callers take as nothing to save or restore.
    char buffer[CMyPrinter::kNameSize] = {};
    if (CRegistry::GetValue(kSetupKey, name, buffer, HKEY_LOCAL_MACHINE, sizeof buffer) != 0)
        return {};
    return buffer;
}

}  // namespace

// The model line names the driver and its install section, which names
// the data file: "Driver name" = SECTION,hardware-id ... [SECTION] DataFile=.
std::string CMyPrinter::DriverDataFile(const std::string& infPath, const std::string& driverName)
{
    CInfFile inf;
    if (inf.Read(infPath) != 0)
        return {};
    const CInfFile::Line* model = inf.Find({}, driverName);
    if (model == nullptr)
        return {};
    const CInfFile::Line* dataFile = inf.Find(CInfFile::FirstField(model->value), "DataFile");
    if (dataFile == nullptr || dataFile->value.empty())
        return {};
    // The data file is looked for beside the INF: "D:\drv\a.inf" with DataFile=b.ppd gives
    // "D:\drv\b.ppd". Its existence is not checked here.
    return DirectoryOf(infPath) + "\\" + dataFile->value;
}

bool CMyPrinter::IsInfSigned(const std::string& infPath) const
{
    CInfFile inf;
    if (const uint32_t error = inf.Read(infPath)) {
        log_.WriteError(error, "Check Inf fail!!  [OpenInf(%s)]", infPath.c_str());
        log_.Write("[%s] inf is unsigned", infPath.c_str());
        return false;
    }
    // Signed means here that [Version] names a CatalogFile and that this file lies in the INF's
    // directory; the catalog's contents are not read.
    const CInfFile::Line* catalog = inf.Find("Version", "CatalogFile");
    const bool isSigned =
        catalog && !catalog->value.empty() && machine::FileExists(DirectoryOf(infPath) + "\\" + catalog->value);
    log_.Write(isSigned ? "[%s] inf is signed" : "[%s] inf is unsigned", infPath.c_str());
    return isSigned;
}

// Takes one of three ways: a signed INF on the NT5 family is copied from the install copy, an
// unsigned one there goes through CopyDriverSource unless the platform code is 13, and the
// remaining cases copy the INF as given.
bool CMyPrinter::CopyOemInf(const std::string& infPath, const std::string& /*portText*/)
{
    if (infPath.empty())
        return false;
    uint32_t code = 0;
    uint32_t family = 0;
    GetPlatformCode(code, family);
    const std::string target = env_.SystemDirs().inf + "\\" + profile_text::FileNameOf(infPath);
    if (family == kFamilyNT5 && IsInfSigned(infPath)) {
        // The system keeps an INF it has already: no overwrite.
        std::string installed = infPath;
        const CInstallPaths& paths = env_.Paths();
        // Moves the path from the package to the install copy, ignoring case: with source "D:\pkg"
        // and destination "C:\inst", "D:\pkg\drv\a.inf" becomes "C:\inst\drv\a.inf". A path
        // outside the source directory stays as it is.
        if (machine::text::EqualNoCase(std::string_view(installed).substr(0, paths.sourceDir.size()), paths.sourceDir))
            installed.replace(0, paths.sourceDir.size(), paths.destinationInstallDir);
        return machine::FileExists(target) || (links_.copyFile && links_.copyFile(installed, target));
    }
    // Without the setSourcePath option nothing is copied and the result is false.
    if (family == kFamilyNT5 && code != kPlatformWindows2000)
        return env_.Options().setSourcePath && CopyDriverSource(infPath);
    return links_.copyFile && links_.copyFile(infPath, target);
}

bool CMyPrinter::CopyDriverSource(const std::string& infPath)
{
    const std::string target = env_.SystemDirs().system + "\\drivers\\" + env_.Model().manufacturer;
    const std::string directory = DirectoryOf(infPath);
    // The files must be in place before SetSourcePath names their directory, so a failed copy, or
    // an empty copy slot, ends here with the registry untouched.
    if (!links_.copyDirectory || !links_.copyDirectory(directory, target)) {
        log_.Write("copy directory fail!! [%s]", directory.c_str());
        return false;
    }
    // The outcome of this copy does not change the result, which rests on the directory copy and
    // the source path.
    if (links_.copyFile)
        links_.copyFile(infPath, env_.SystemDirs().inf + "\\" + profile_text::FileNameOf(infPath));
    if (const uint32_t error = SetSourcePath(target)) {
        log_.WriteError(error, "Set Source Path fail!! [%s]", target.c_str());
        return false;
    }
    return true;
}

uint32_t CMyPrinter::SetSourcePath(const std::string& path)
{
    if (path.empty())
        return machine::kInvalidParameter;
    std::string value = path;
    if (env_.SystemDirs().is64Bit) {
        value = profile_text::UpperCase(value);
        // The search is for upper case, hence the conversion of the whole path:
        // "C:\Windows\System32\drivers\X" becomes "C:\WINDOWS\SYSWOW64\DRIVERS\X". The closing
        // backslash is part of the match, so a path that ends in System32 is not redirected.
        const std::string system = "\\SYSTEM32\\";
        if (const size_t at = value.find(system); at != std::string::npos)
            value.replace(at, system.size(), "\\SYSWOW64\\");
    }
    // The present value is kept as SourcePath_ORG before it is overwritten, for RestoreSourcePath
    // to put back. Run that before setting another path, because whatever SourcePath holds now is
    // what gets saved.
    const std::string old = ReadText("SourcePath");
    if (!old.empty())
        CRegistry::SetValue(kSetupKey, "SourcePath_ORG", old.c_str(), HKEY_LOCAL_MACHINE);
    return CRegistry::SetValue(kSetupKey, "SourcePath", value.c_str(), HKEY_LOCAL_MACHINE);
}

uint32_t CMyPrinter::RestoreSourcePath()
{
    const std::string original = ReadText("SourcePath_ORG");
    // The original is written back before its saved copy is deleted, so an interruption between
    // the two steps does not lose it. The code returned is that of the deletion.
    if (!original.empty())
        CRegistry::SetValue(kSetupKey, "SourcePath", original.c_str(), HKEY_LOCAL_MACHINE);
    return CRegistry::DeleteValue(kSetupKey, "SourcePath_ORG", HKEY_LOCAL_MACHINE);
}
