// A machine root of its own per test with a small package in C:\pkg:
// the data file setup.dat, configure, command and string files.
#pragma once

#include "env/install_env.h"
#include "log/log.h"
#include "log/testing/log_entries.h"
#include "machine/paths.h"
#include "machine/root.h"
#include "machine/system_info.h"
#include "machine/testing/temp_root.h"
#include "profile/text.h"
#include "ui/ui_port.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class EnvTest : public ::testing::Test {
protected:
    static constexpr const char* kProgram = "C:\\pkg\\setup";

    // Tests that try several packages call TearDown() and SetUp() again,
    // so each package gets a machine root of its own.
    void SetUp() override
    {
        root_.emplace();
        machine::RootDirectory();
        WriteFile("C:\\pkg\\data\\zninst.zni", "[START]\nA=1\n[START.EN]\nA=2\n");
        WriteFile("C:\\pkg\\data\\zninst.cmd", "[CMD]\nX=1\n");
        WriteFile("C:\\pkg\\data\\String\\Lang_EN.str", "[MESSAGES]\nMSG_HELLO=Hello\n");
        log_ = std::make_unique<CLog>();
    }
    void TearDown() override
    {
        env_.reset();
        log_.reset();
        root_.reset();
    }

    static void WriteFile(const std::string& windowsPath, const std::string& text)
    {
        const std::filesystem::path host = machine::ToHostPath(windowsPath);
        std::filesystem::create_directories(host.parent_path());
        std::ofstream(host, std::ios::binary) << text;
    }

    // The data file: the given text after a complete PROGRAM_INFO unless
    // `withModel` is false.
    static void WriteData(const std::string& text, bool withModel = true)
    {
        const std::string model =
            "[PROGRAM_INFO]\nMFG=Korvane\nMDL=KV-100\nVIDPID=VID_1234&PID_0001\n"
            "PROGRAM_NAME=KV Installer\n";
        WriteFile("C:\\pkg\\setup.dat", (withModel ? model : std::string()) + text);
    }

    CInstallEnv& Env()
    {
        if (!env_)
            env_ = std::make_unique<CInstallEnv>(*log_, ui_);
        return *env_;
    }

    bool Initialize() { return Env().Initialize(kProgram); }

    // The log's entries without their time stamps.
    static std::vector<std::string> LogLines() { return LogEntries("env_tests"); }
    static bool Logged(const std::string& line) { return LogHasEntry("env_tests", line); }

    std::optional<TempRoot> root_;
    CNullUiPort ui_;
    std::unique_ptr<CLog> log_;
    std::unique_ptr<CInstallEnv> env_;
};
