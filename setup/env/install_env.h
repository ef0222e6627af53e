// The installer environment: the one object that knows where everything
// is — the four profiles of the run (data, configure, command and string
// file), the options, the model, the install record keys, the system
// directories, the source and destination, the port, the language and the
// platform key — and the helper bridge.
//
// Threads. The environment belongs to the wizard thread: only that thread
// reads or changes it, its paths and its profiles, so none of them takes a
// lock. A worker thread (the installation run, device detection) is handed a
// CInstallEnvSnapshot, taken on the wizard thread when the worker starts, and
// reads only that value; a change a worker needs (destination, port, the
// remote-install switch) goes to the wizard thread as a message through the
// UI port and is made there. The log and the registry store are the shared
// services that any thread may call directly (see their headers).
#pragma once

#include "commands/command_record.h"
#include "env/env_records.h"
#include "env/install_env_snapshot.h"
#include "env/install_paths.h"
#include "env/language.h"
#include "env/profile_file.h"
#include "helpers/external_fnt.h"

#include <cstdint>
#include <functional>
#include <string>

class CLog;
class CUiPort;

class CInstallEnv {
public:
    static constexpr size_t kPathSize = 260;

    CInstallEnv(CLog& log, CUiPort& ui);
    CInstallEnv(const CInstallEnv&) = delete;
    CInstallEnv& operator=(const CInstallEnv&) = delete;

    // Builds the environment for the program at its module path. Nothing
    // of the machine changes yet: another instance may be running.
    bool Initialize();
    // The same for a program at `programPath` (Windows form).
    bool Initialize(const std::string& programPath);
    // The run owns the product's records from here on (the single-instance
    // lock is taken, an earlier run's leftovers are settled): the run's
    // description goes under the installing key, now and at every
    // language change.
    void OpenRun();

    // A copy of the texts and switches for a worker thread; see "Threads".
    CInstallEnvSnapshot Snapshot() const;

    // Replaces the "$" macros; a language id of 0 and empty texts stand for
    // the current language.
    std::string ExpandMacros(const std::string& text, uint16_t languageId = 0,
                             const std::string& languageAbbr = {},
                             const std::string& languageDir = {}) const;
    // A full path for a configured file name (relative names against the
    // source directory); empty when `mustExist` is set and it cannot be read.
    std::string ResolveFileName(const std::string& name, bool mustExist) const;

    // Switches the language (0: the one recorded by an earlier installation,
    // else the system's). Always true.
    bool SetLanguage(uint16_t languageId, bool atRunTime);
    void SwitchLanguageFiles(const std::string& abbreviation);
    void RefreshAfterLanguageChange();

    // Reads the OPTION section (and its platform variant) again.
    void ReadOptions();

    void SetRemoteInstall(bool on) { options_.remoteInstall = on; }
    void SetZeru(bool on) { options_.zeru = on; }
    // Whether the system has a port of that name (the printer layer's
    // answer once it is there); by default the local ports the registry
    // lists.
    void SetPortQuery(std::function<bool(const std::string&)> query) { portQuery_ = std::move(query); }
    bool PortExists(const std::string& name) const;
    // What else follows the language: the item list, the network texts.
    void SetLanguageListeners(std::function<void()> reloadItems,
                              std::function<void()> reloadNetworkTexts);

    const std::string& Version() const { return version_; }
    const std::string& InstallerName() const { return installerName_; }
    const std::string& SourceDir() const { return sourceDir_; }
    CommandRecord& SharedCommand() { return sharedCommand_; }
    CExternalFnt& Bridge() { return bridge_; }
    const CExternalFnt& Bridge() const { return bridge_; }
    const CInstallOptions& Options() const { return options_; }
    const CProfileFile& DataProfile() const { return data_; }
    const CProfileFile& ConfigureProfile() const { return configure_; }
    const CProfileFile& CommandProfile() const { return command_; }
    const CProfileFile& StringProfile() const { return string_; }
    const std::string& DataFilePath() const { return dataFilePath_; }
    const std::string& StringFilePath() const { return stringFilePath_; }
    const std::string& SystemStringFilePath() const { return systemStringFilePath_; }
    const std::string& ConfigureFilePath() const { return configureFilePath_; }
    const std::string& CommandFilePath() const { return commandFilePath_; }
    const std::string& StringFileFormat() const { return stringFileFormat_; }
    const std::string& StringFileName() const { return stringFileName_; }
    // The string file of a language by its abbreviation (STRING_FILE_FORMAT).
    std::string StringFileFor(const std::string& abbreviation) const;
    const CLanguageInfo& Language() const { return language_; }
    const CSystemDirs& SystemDirs() const { return systemDirs_; }
    const CModelInfo& Model() const { return model_; }
    const CRegistryKeys& RegistryKeys() const { return registryKeys_; }
    CInstallPaths& Paths() { return paths_; }
    const CInstallPaths& Paths() const { return paths_; }
    CLog& Log() const { return log_; }

private:
    class HelperConfig;

    bool OpenProfiles();
    std::string ConfiguredFile(const char* key, const char* fallbackKey, const char* defaultName) const;
    void ReadVersion();
    bool ReadModel();
    bool BuildRegistryKeys();
    void ReadSystemDirs();
    void WriteLanguageRecords() const;

    CLog& log_;
    CUiPort& ui_;
    std::string version_;
    std::string installerName_;
    std::string sourceDir_;
    CommandRecord sharedCommand_;
    CExternalFnt bridge_;
    CInstallOptions options_;
    CProfileFile data_;
    CProfileFile configure_;
    CProfileFile command_;
    CProfileFile string_;
    std::string dataFilePath_;
    std::string stringFilePath_;
    std::string systemStringFilePath_;
    std::string configureFilePath_;
    std::string commandFilePath_;
    std::string stringFileFormat_;
    std::string stringFileName_;
    CLanguageInfo language_;
    CSystemDirs systemDirs_;
    CModelInfo model_;
    CRegistryKeys registryKeys_;
    CInstallPaths paths_;
    bool runOpen_ = false;
    std::function<bool(const std::string&)> portQuery_;
    std::function<void()> reloadItems_;
    std::function<void()> reloadNetworkTexts_;
};
