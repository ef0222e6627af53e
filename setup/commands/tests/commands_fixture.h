// A machine root of its own per test with a small package in C:\pkg (data,
// configure, command and string file), the recording helper library for
// every helper (or the faulting one), a recording UI port and the command interpreter.
#pragma once

#include "commands/cmd_operator.h"
#include "env/install_env.h"
#include "log/log.h"
#include "log/testing/log_entries.h"
#include "machine/paths.h"
#include "machine/testing/temp_root.h"
#include "registry/registry.h"
#include "ui/testing/recording_ui_port.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

// A test calls Start to build the package and the interpreter, issues commands with Run, then
// checks the helper calls, the log or the registry. Run and Commands need a successful Start
// first, because commands_ is null until then.
class CommandsTest : public ::testing::Test {
protected:
    static constexpr const char* kProgram = "C:\\pkg\\setup";
    static constexpr const char* kInstalling = "Software\\Korvane\\KV Installer\\Installing";
    static constexpr const char* kInstalled = "Software\\Korvane\\KV Installer\\Installed";

    void SetUp() override
    {
        record_ = root_.dir() / "helper-calls.txt";
        // Tells the helper libraries which file to write their calls to, the one HelperCalls
        // reads. The variable belongs to the whole process, so TearDown removes it again.
        setenv("KORVANE_HELPER_RECORD", record_.c_str(), 1);
        // Created once per test rather than in Start, so repeated Starts write to the same log.
        log_ = std::make_unique<CLog>();
    }
    void TearDown() override
    {
        // Users go before what they use: the interpreter was built on the environment, and the
        // environment on the log.
        commands_.reset();
        env_.reset();
        log_.reset();
        unsetenv("KORVANE_HELPER_RECORD");
    }

    static void WriteFile(const std::string& windowsPath, const std::string& text)
    {
        const std::filesystem::path host = machine::ToHostPath(windowsPath);
        std::filesystem::create_directories(host.parent_path());
        // Binary mode keeps line ends as given. The temporary stream closes at the end of the
        // statement, so the text is in the file on return.
        std::ofstream(host, std::ios::binary) << text;
    }
    static std::string ReadFile(const std::filesystem::path& host)
    {
        std::ifstream in(host, std::ios::binary);
        // A file that cannot be opened reads as empty text.
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }

    // Builds the package and the interpreter. `helpers` lists data-file keys
    // of the helper libraries that get the recording library.
    void Start(const std::string& configure, const std::string& command,
               const std::vector<std::string>& helpers = {"UTILITY_DLL", "INSTALLER_DLL",
                                                          "REMOTE_INSTALL_DLL", "DIAGNOSIS_DLL"})
    {
        // The libraries of an earlier Start are released before their files go.
        commands_.reset();
        env_.reset();
        // Needed for a second Start: copy_file below throws when its target exists. It also drops
        // libraries whose keys are not listed this time; a missing directory is no error.
        std::filesystem::remove_all(machine::ToHostPath("C:\\pkg\\lib"));
        std::string fileInfo = "[INSTALLER_FILE_INFO]\n";
        for (const std::string& key : helpers) {
            const std::string name = "C:\\pkg\\lib\\" + key + ".so";
            std::filesystem::create_directories(machine::ToHostPath("C:\\pkg\\lib"));
            const auto other = otherHelpers_.find(key);
            const bool faulting = faultingHelpers_.count(key) != 0;
            // An entry in otherHelpers_ wins over one in faultingHelpers_. Both must be filled
            // before Start, which is where they are read.
            std::filesystem::copy_file(other != otherHelpers_.end() ? other->second
                                       : faulting                   ? FAULTING_HELPER
                                                                    : RECORDING_HELPER,
                                       machine::ToHostPath(name));
            // Key UTILITY_DLL gives "UTILITY_DLL=C:\pkg\lib\UTILITY_DLL.so". A key left out of
            // `helpers` gets no line, so the package names no library for it.
            fileInfo += key + "=" + name + "\n";
        }
        WriteFile("C:\\pkg\\setup.dat",
                  "[PROGRAM_INFO]\nMFG=Korvane\nMDL=KV-100\nVIDPID=VID_1234&PID_0001\n"
                  "PROGRAM_NAME=KV Installer\n[OS_DEFINE]\n0X00020602.64=W10\n" + fileInfo);
        WriteFile("C:\\pkg\\data\\zninst.zni", configure);
        WriteFile("C:\\pkg\\data\\zninst.cmd", command);
        WriteFile("C:\\pkg\\data\\String\\Lang_EN.str", "[MESSAGES]\nMSG_HELLO=Hello\n");
        env_ = std::make_unique<CInstallEnv>(*log_, ui_);
        // A failed ASSERT leaves only Start, not the test body, and commands_ is then still null.
        ASSERT_TRUE(env_->Initialize(kProgram));
        commands_ = std::make_unique<CCmdOperator>(*env_, ui_);
        // Drops the UI calls made while starting up, and the record file goes next for the same
        // reason, so a test sees only what its own commands cause. The log is not cleared.
        ui_.ClearCalls();
        std::filesystem::remove(record_);
    }

    CCmdOperator& Commands() { return *commands_; }

    bool Run(const char* type, const char* p1 = nullptr, const char* p2 = nullptr,
             const char* p3 = nullptr, const char* p4 = nullptr, const char* p5 = nullptr)
    {
        return commands_->RunCommand(type, p1, p2, p3, p4, p5);
    }

    // The helper calls recorded since Start.
    std::vector<std::string> HelperCalls() const
    {
        std::vector<std::string> calls;
        // Without a record file the loop reads nothing and the list is empty: no call has been
        // recorded since Start.
        std::ifstream in(record_);
        for (std::string line; std::getline(in, line);)
            calls.push_back(line);
        return calls;
    }

    static std::vector<std::string> LogLines() { return LogEntries("commands_tests"); }
    static bool Logged(const std::string& line) { return LogHasEntry("commands_tests", line); }
    static std::string LogText() { return ReadFile(machine::ToHostPath(machine::TempDirectory() + "commands_tests.log")); }
    // The "Call Command" lines of the log, their type only.
    static std::vector<std::string> DispatchedTypes()
    {
        std::vector<std::string> types;
        const std::string head = "Call Command : Type = ";
        // "Call Command : Type = CT_ADDREG, ..." yields "CT_ADDREG". In a line without a comma the
        // count is huge and substr takes the rest.
        for (const std::string& line : LogLines())
            if (line.compare(0, head.size(), head) == 0)
                types.push_back(line.substr(head.size(), line.find(',') - head.size()));
        return types;
    }

    static bool KeyExists(HKEY root, const std::string& path)
    {
        MKEY key = nullptr;
        if (MachineRegOpenKey(root, path.c_str(), &key) != 0)
            return false;
        MachineRegCloseKey(key);
        return true;
    }
    // "<missing>" tells a value that cannot be read from one that is stored empty.
    static std::string Text(HKEY root, const std::string& path, const char* name)
    {
        char buffer[4096] = {};
        return CRegistry::GetValue(path.c_str(), name, buffer, root, sizeof buffer) == 0
                   ? buffer
                   : "<missing>";
    }
    // The wider result keeps -1 apart from every stored number: 0xFFFFFFFF comes back as
    // 4294967295.
    static int64_t Number(HKEY root, const std::string& path, const char* name)
    {
        uint32_t number = 0;
        return CRegistry::GetValue(path.c_str(), name, &number, root, 0) == 0 ? int64_t{number} : -1;
    }

    // Data-file keys whose library is the faulting helper instead.
    std::set<std::string> faultingHelpers_;
    // Data-file keys whose library is another one (its host path).
    std::map<std::string, std::string> otherHelpers_;
    // First, so it outlives everything that writes into it.
    TempRoot root_;
    std::filesystem::path record_;
    CRecordingUiPort ui_;
    std::unique_ptr<CLog> log_;
    std::unique_ptr<CInstallEnv> env_;
    std::unique_ptr<CCmdOperator> commands_;
};
