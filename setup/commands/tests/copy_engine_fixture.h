// A machine root of its own per test with a small package in C:\pkg whose
// command file the test writes, an initialized environment and the copy
// engine on it.
#pragma once

#include "commands/copy_file.h"
#include "env/install_env.h"
#include "log/log.h"
#include "log/testing/log_entries.h"
#include "machine/paths.h"
#include "machine/root.h"
#include "machine/testing/temp_root.h"
#include "registry/registry.h"
#include "ui/ui_port.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A test writes its command file and source files first, then calls RunCopy or RunDelete, and
// checks the files, the history lists or the log. The engine is built on first use, which is what
// leaves room for that preparation.
class CopyEngineTest : public ::testing::Test {
protected:
    static constexpr const char* kProgram = "C:\\pkg\\setup";

    void SetUp() override
    {
        root_.emplace();
        machine::RootDirectory();
        WriteFile("C:\\pkg\\setup.dat",
                  "[PROGRAM_INFO]\nMFG=Korvane\nMDL=KV-100\nVIDPID=VID_1234&PID_0001\nPROGRAM_NAME=KV Installer\n"
                  "[OS_DEFINE]\n0X00020602.64=WIN10\n0X00020501=XP\n0X0001040A=W98\n");
        WriteFile("C:\\pkg\\data\\zninst.zni", "[START]\nA=1\n");
        WriteFile("C:\\pkg\\data\\String\\Lang_EN.str", "[MESSAGES]\nMSG_HELLO=Hello\n");
        // An empty command file is the default, so a test that never calls WriteCommands still has
        // one.
        WriteCommands("");
        log_ = std::make_unique<CLog>();
    }
    void TearDown() override
    {
        // The engine goes before its environment, and the environment before its log. The root
        // goes last, so the other destructors still run while it exists.
        copy_.reset();
        env_.reset();
        log_.reset();
        root_.reset();
    }

    // The command file; call before the first Copy().
    static void WriteCommands(const std::string& text) { WriteFile("C:\\pkg\\data\\zninst.cmd", text); }

    CCopyFile& Copy()
    {
        // Built once and then reused, so later calls see the same environment. EXPECT_TRUE is used
        // because ASSERT_TRUE works only in functions returning void; after a failure the engine
        // is built all the same.
        if (!copy_) {
            env_ = std::make_unique<CInstallEnv>(*log_, ui_);
            EXPECT_TRUE(env_->Initialize(kProgram));
            copy_ = std::make_unique<CCopyFile>(*env_);
        }
        return *copy_;
    }
    CInstallEnv& Env()
    {
        // Called only to make sure env_ exists, so asking for the environment also builds the
        // engine and ends the time for WriteCommands.
        Copy();
        return *env_;
    }

    bool RunCopy(const std::string& section) { return Copy().CopyFileCommand(Command("CT_COPY_FILE", section)); }
    bool RunDelete(const std::string& section)
    {
        return Copy().DeleteFileCommand(Command("CT_DELETE_FILE", section));
    }

    static CommandRecord Command(const std::string& type, const std::string& section)
    {
        CommandRecord record;
        record.type = type;
        // The section name travels as the first parameter; the others keep their defaults.
        record.params[0] = section;
        return record;
    }

    static std::filesystem::path Host(const std::string& windowsPath) { return machine::ToHostPath(windowsPath); }

    static void WriteFile(const std::string& windowsPath, const std::string& text)
    {
        const std::filesystem::path host = Host(windowsPath);
        std::filesystem::create_directories(host.parent_path());
        std::ofstream(host, std::ios::binary) << text;
    }
    static std::string ReadFile(const std::string& windowsPath)
    {
        std::ifstream in(Host(windowsPath), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static bool Exists(const std::string& windowsPath)
    {
        std::error_code ec;
        const std::filesystem::path host = Host(windowsPath);
        // symlink_status does not follow links, so a link whose target is gone still counts as
        // existing. A path with no host equivalent counts as absent.
        return !host.empty() && std::filesystem::exists(std::filesystem::symlink_status(host, ec));
    }

    // One history list of the installing history, oldest entry first.
    std::vector<std::string> History(const char* countName, const char* entryName)
    {
        const std::string key = Env().RegistryKeys().installingHistory;
        // Stays 0 when the count cannot be read, and the list is then empty.
        uint32_t count = 0;
        CRegistry::GetValue(key.c_str(), countName, &count, HKEY_LOCAL_MACHINE, 0);
        std::vector<std::string> entries;
        for (uint32_t i = 0; i < count; ++i) {
            char text[1024] = {};
            // Entries are numbered from 0. With a count of 3 and "File1" withdrawn, the result
            // holds the texts of "File0" and "File2", so a position in the list need not match the
            // entry's number.
            const std::string name = entryName + std::to_string(i);
            if (CRegistry::GetValue(key.c_str(), name.c_str(), text, HKEY_LOCAL_MACHINE, sizeof text) == 0)
                entries.emplace_back(text);  // a withdrawn entry leaves a gap
        }
        return entries;
    }
    std::vector<std::string> FileHistory() { return History("NumOfFiles", "File"); }
    std::vector<std::string> DirHistory() { return History("NumOfDirs", "Dir"); }

    static bool Logged(const std::string& line) { return LogHasEntry("copy_engine_tests", line); }

    // Optional so that SetUp and TearDown decide when the root appears and goes, instead of the
    // fixture's construction and destruction.
    std::optional<TempRoot> root_;
    CNullUiPort ui_;
    std::unique_ptr<CLog> log_;
    std::unique_ptr<CInstallEnv> env_;
    std::unique_ptr<CCopyFile> copy_;
};
