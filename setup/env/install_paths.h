// The source and destination directories, the printer port and address,
// the platform key and the run's install state.
#pragma once

#include <functional>
#include <string>
#include <vector>

class CExternalFnt;
class CInstallEnv;

class CInstallPaths {
public:
    static constexpr size_t kModelTextSize = 260;  // the helper calls' copies

    explicit CInstallPaths(CInstallEnv& env) : env_(env) {}
    CInstallPaths(const CInstallPaths&) = delete;
    CInstallPaths& operator=(const CInstallPaths&) = delete;

    std::string sourceDir;
    std::string destinationDir;
    std::string defaultDestination;
    std::string destinationInstallDir;
    std::string osDir;
    std::string osDefine;  // the platform key
    std::string port;
    std::string ipAddress;
    bool portKnown = false;
    bool printerInstalled = false;
    bool deviceFound = false;
    bool alreadyInstalled = false;
    std::string manufacturer;
    std::string model;
    std::string vidPid;

    // Builds everything at start-up (after the options and the language);
    // no directory is made yet.
    void Initialize(const std::string& programDirectory);

    // Journals a directory before it is made; false refuses the directory.
    using DirectoryRecorder = std::function<bool(const std::string& directory)>;
    void SetDirectoryRecorder(DirectoryRecorder recorder) { recordDirectory_ = std::move(recorder); }
    // Makes the destination's missing levels (see CreateDirectoryChain).
    bool CreateDestination() { return CreateDirectoryChain(destinationDir); }

    void SetDestination(const std::string& directory);
    void SetPort(const std::string& name);
    void SetIP(const std::string& address);
    void SetPrinterInstalled(bool installed);
    // Asks the utility helper whether a device of this model is connected.
    bool CheckDevice(bool requireLpt);
    // The question of CheckDevice without recording the answer, for a
    // worker thread: the helper reports a port of the model, and with
    // `requireLpt` the first port is a parallel one.
    static bool FindDevice(const CExternalFnt& bridge, const std::string& manufacturer,
                           const std::string& model, const std::string& vidPid, bool requireLpt);

    // Directories this run created and still holds, in creation order, for
    // uninstallation. A change of destination removes the old destination's
    // empty directories of this list, and only those.
    const std::vector<std::string>& CreatedDirectories() const { return created_; }
    // Creates each missing level of the directory, each one journaled
    // through the recorder before it is made and then listed in
    // CreatedDirectories(); true when the directory exists afterwards. A
    // level the recorder refuses is not made.
    bool CreateDirectoryChain(const std::string& directory);

private:
    std::string InitialDestination() const;
    void RemoveDirectoryChain(const std::string& directory);
    std::string DefaultPort() const;
    void BuildPlatformKeyAndDirectory();

    CInstallEnv& env_;
    DirectoryRecorder recordDirectory_;
    std::vector<std::string> created_;
};
