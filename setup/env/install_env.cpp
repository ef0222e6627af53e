/*
 * Builds the installer's environment from the path of its program file. Initialize finds the
 * system directories, derives the data file's path and opens that file first, because it can name
 * the configure, command and string files. Version, options, model and registry keys follow, then
 * the language, the paths and the helper bridge, which asks for its settings through HelperConfig.
 * A missing data, configure or command file ends the start, while an incomplete model or unbuilt
 * registry keys are tolerated under mainOnly. Snapshot hands out the resulting state as one
 * record.
 */
#include "env/install_env.h"

#include "env/platform.h"
#include "log/log.h"
#include "machine/files.h"
#include "machine/paths.h"
#include "machine/process.h"
#include "machine/windows_version.h"
#include "profile/text.h"
#include "registry/registry.h"
#include "ui/ui_port.h"

#include <cstdio>

namespace {

constexpr const char* kFileInfoSection = "INSTALLER_FILE_INFO";

// The last backslash is dropped too: C:\kv\setup.exe gives C:\kv. A path without a backslash gives
// an empty text.
std::string DirectoryOf(const std::string& path)
{
    const size_t slash = path.find_last_of('\\');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path)
{
    // Without a backslash find_last_of returns npos, and adding 1 wraps to 0, so the whole text is
    // the name. Only the last extension is cut: C:\kv\setup.v2.exe gives setup.v2. A dot in first
    // place stays, since cutting there would leave nothing.
    std::string name = path.substr(path.find_last_of('\\') + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    return name;
}

std::string WithoutTrailingBackslash(std::string path)
{
    // The size check lets a lone backslash survive.
    while (path.size() > 1 && path.back() == '\\')
        path.pop_back();
    return path;
}

// The local ports Windows lists as the values of this key. Only the
// value's presence counts, whatever its type or length.
bool RegistryListsPort(const std::string& name)
{
    char value[260] = {};
    const uint32_t result = CRegistry::GetValue("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Ports",
                                                name.c_str(), value, HKEY_LOCAL_MACHINE, sizeof value);
    // 87: not text; 122: longer than the buffer; 234: longer than any text read
    return result == 0 || result == 87 || result == 122 || result == 234;
}

}  // namespace

// The bridge reads its settings from the data profile of this run.
class CInstallEnv::HelperConfig : public CHelperConfig {
public:
    explicit HelperConfig(const CInstallEnv& env) : env_(env) {}

    bool ReadSetting(const std::string& section, const std::string& key,
                     std::string& value) const override
    {
        return env_.data_.GetString(section.c_str(), key.c_str(), value);
    }
    std::string PlatformSection(const std::string& section) const override
    {
        std::string variant;
        // Without a variant for the platform the plain section name is used.
        return env_.data_.FindPlatformSection(section, variant) ? variant : section;
    }
    std::string ResolveFileName(const std::string& name, bool mustExist) const override
    {
        return env_.ResolveFileName(name, mustExist);
    }

private:
    const CInstallEnv& env_;
};

CInstallEnv::CInstallEnv(CLog& log, CUiPort& ui)
    : log_(log), ui_(ui), bridge_(log), data_(*this), configure_(*this), command_(*this),
      string_(*this), paths_(*this), portQuery_(RegistryListsPort)
{
}

bool CInstallEnv::Initialize()
{
    return Initialize(machine::ModuleFileName());
}

bool CInstallEnv::Initialize(const std::string& programPath)
{
    ReadSystemDirs();
    sourceDir_ = DirectoryOf(programPath);
    installerName_ = BaseNameOf(programPath) + ".exe";
    // The data file follows the program's own name: C:\kv\setup.exe reads C:\kv\setup.dat, so a
    // renamed program needs its data file renamed with it.
    dataFilePath_ = sourceDir_ + "\\" + BaseNameOf(programPath) + ".dat";

    if (!OpenProfiles()) {
        log_.Write("Initialize Profiles fail!!");
        return false;
    }
    ReadVersion();
    // Must come before the two checks below, which consult options_.mainOnly.
    ReadOptions();
    if (!ReadModel()) {
        log_.Write("Initialize Model Variable fail!!");
        if (!options_.mainOnly)
            return false;
    }
    // Needs the manufacturer and program name from ReadModel; if it fails under mainOnly, the
    // start goes on without the registry keys being set.
    if (!BuildRegistryKeys()) {
        log_.Write("Initialize Registry Variable fail!!");
        if (!options_.mainOnly)
            return false;
    }
    language_.ChooseSystemLanguage(data_);
    SetLanguage(0, false);
    systemStringFilePath_ = StringFileFor(
        language_.systemAbbreviation.empty() ? "EN" : language_.systemAbbreviation);
    paths_.Initialize(sourceDir_);
    // This object lives only until Initialize returns, so the bridge may call it during Load but
    // not later. Its lookups need data_ to be open already.
    HelperConfig config(*this);
    bridge_.Load(kFileInfoSection, config);
    return true;
}

// The file named by the first key found (the language's own, then the
// general one), else the default.
std::string CInstallEnv::ConfiguredFile(const char* key, const char* fallbackKey,
                                        const char* defaultName) const
{
    std::string name;
    // A null key goes straight to the general one, as for the command and string files, which have
    // no key per language.
    if ((key && data_.GetString(kFileInfoSection, key, name)) ||
        data_.GetString(kFileInfoSection, fallbackKey, name))
        return name;
    return defaultName;
}

bool CInstallEnv::OpenProfiles()
{
    if (!machine::FileExists(dataFilePath_))
        return false;
    data_.Open(dataFilePath_, dataFilePath_, {}, false);

    const std::string languageKey = "CONFIGURE_FILE." + language_.abbreviation;
    configureFilePath_ = ResolveFileName(
        ConfiguredFile(languageKey.c_str(), "CONFIGURE_FILE", ".\\data\\zninst.zni"), true);
    if (configureFilePath_.empty())
        return false;
    configure_.Open(configureFilePath_, dataFilePath_, {}, false);

    commandFilePath_ =
        ResolveFileName(ConfiguredFile(nullptr, "COMMAND_FILE", ".\\data\\zninst.cmd"), true);
    if (commandFilePath_.empty())
        return false;
    command_.Open(commandFilePath_, dataFilePath_, {}, false);

    // The text still holds the %s placeholder for the language, so it names no real file yet and
    // must not be required to exist.
    stringFileFormat_ = ResolveFileName(
        ConfiguredFile(nullptr, "STRING_FILE_FORMAT", ".\\data\\String\\Lang_%s.str"), false);
    // The English texts are opened first, as Lang_EN.str with the default format; Initialize calls
    // SetLanguage afterwards.
    stringFilePath_ = StringFileFor("EN");
    stringFileName_ = stringFilePath_.substr(stringFilePath_.find_last_of('\\') + 1);
    string_.Open(stringFilePath_, dataFilePath_, stringFilePath_, true);
    return true;
}

std::string CInstallEnv::StringFileFor(const std::string& abbreviation) const
{
    return profile_text::FilledIn(stringFileFormat_, {abbreviation});
}

void CInstallEnv::ReadVersion()
{
    if (data_.GetString("VERSION", "VERSION", version_))
        return;
    CProfile autorun;
    autorun.Create((sourceDir_ + "\\Autorun.inf").c_str());
    char value[kPathSize] = {};
    // This GetString reports success as 0, unlike the one above, whose result is true when the
    // value is found. With neither source the version is empty.
    version_ = autorun.GetString("INFOMATION", "VERSION", value, sizeof(value), false) == 0
                   ? value
                   : "";
}

bool CInstallEnv::ReadModel()
{
    constexpr const char* kSection = "PROGRAM_INFO";
    // The first missing key ends the chain, so the later ones are not read. PROGRAM_NAME is asked
    // for either way and does not count towards completeness.
    const bool complete = data_.GetString(kSection, "MFG", model_.manufacturer) &&
                          data_.GetString(kSection, "MDL", model_.model) &&
                          data_.GetString(kSection, "VIDPID", model_.vidPid);
    data_.GetString(kSection, "PROGRAM_NAME", model_.programName);
    return complete;
}

bool CInstallEnv::BuildRegistryKeys()
{
    // An empty part would leave a gap in the key path. MFG Korvane with the default program name
    // gives the base Software\Korvane\Korvane Printer Installer Program.
    if (model_.manufacturer.empty() || model_.programName.empty())
        return false;
    const std::string base = "Software\\" + model_.manufacturer + "\\" + model_.programName;
    registryKeys_.installing = base + "\\Installing";
    registryKeys_.installingHistory = base + "\\Installing\\InstHistory";
    registryKeys_.installed = base + "\\Installed";
    registryKeys_.installedHistory = base + "\\Installed\\InstHistory";
    registryKeys_.uninstallInfo = base + "\\UninstallInfo";
    return true;
}

void CInstallEnv::ReadSystemDirs()
{
    systemDirs_.system = machine::SystemDirectory();
    systemDirs_.windows = machine::WindowsDirectory();
    machine::WindowsVersion version;
    const bool terminalServer = machine::GetVersionExtended(version) &&
                                version.productType == machine::kProductServer &&
                                (version.suiteMask & machine::kSuiteTerminal) != 0;
    // On a terminal server Windows may report a private Windows directory for each user, so the
    // shared one is taken from SystemRoot. If that cannot be read, the parent of the system
    // directory serves: C:\Windows\System32 gives C:\Windows.
    if (terminalServer) {
        char root[kPathSize] = {};
        systemDirs_.windows =
            CRegistry::GetValue("Software\\Microsoft\\Windows NT\\CurrentVersion", "SystemRoot", root,
                                HKEY_LOCAL_MACHINE, sizeof(root)) == 0
                ? std::string(root)
                : DirectoryOf(systemDirs_.system);
    }
    // Set after the terminal server correction, so that it lies below the final Windows directory.
    systemDirs_.inf = systemDirs_.windows + "\\Inf";
    char programFiles[kPathSize] = {};
    systemDirs_.programFiles =
        CRegistry::GetValue("Software\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir",
                            programFiles, HKEY_LOCAL_MACHINE, sizeof(programFiles)) == 0
            ? std::string(programFiles)
            : std::string();
    systemDirs_.temp = WithoutTrailingBackslash(machine::TempDirectory());
    systemDirs_.is64Bit = IsWow64();
}

bool CInstallEnv::PortExists(const std::string& name) const
{
    // An empty name or an unset query counts as no such port; calling an empty std::function would
    // throw.
    return !name.empty() && portQuery_ && portQuery_(name);
}

void CInstallEnv::SetLanguageListeners(std::function<void()> reloadItems,
                                       std::function<void()> reloadNetworkTexts)
{
    reloadItems_ = std::move(reloadItems);
    reloadNetworkTexts_ = std::move(reloadNetworkTexts);
}

CInstallEnvSnapshot CInstallEnv::Snapshot() const
{
    // Designated initializers must follow the order in which CInstallEnvSnapshot declares its
    // members, so a new field goes at its declared place. The paths of the command file and of the
    // system language's string file are not handed out.
    return CInstallEnvSnapshot{
        .sourceDir = sourceDir_,
        .destinationDir = paths_.destinationDir,
        .destinationInstallDir = paths_.destinationInstallDir,
        .osDir = paths_.osDir,
        .osDefine = paths_.osDefine,
        .port = paths_.port,
        .ipAddress = paths_.ipAddress,
        .portKnown = paths_.portKnown,
        .printerInstalled = paths_.printerInstalled,
        .deviceFound = paths_.deviceFound,
        .alreadyInstalled = paths_.alreadyInstalled,
        .languageId = language_.id,
        .orgLanguageId = language_.orgId,
        .languageAbbr = language_.abbreviation,
        .orgLanguageAbbr = language_.orgAbbreviation,
        .languageDir = language_.directory,
        .orgLanguageDir = language_.orgDirectory,
        .version = version_,
        .installerName = installerName_,
        .dataFilePath = dataFilePath_,
        .configureFilePath = configureFilePath_,
        .stringFilePath = stringFilePath_,
        .stringFileName = stringFileName_,
        .options = options_,
        .systemDirs = systemDirs_,
        .model = model_,
        .registryKeys = registryKeys_,
    };
}
