// A machine root of its own per test, with a small package in C:\pkg and
// the environment built from it; file undo through the root's drive C:.
#pragma once

#include "env/install_env.h"
#include "log/log.h"
#include "log/testing/log_entries.h"
#include "machine/paths.h"
#include "machine/registry.h"
#include "machine/root.h"
#include "machine/testing/temp_root.h"
#include "records/install_records.h"
#include "registry/registry.h"
#include "ui/ui_port.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Lets a test play an installer run and then look at what undoing it leaves behind. SetUp builds
// the log and the environment that the records need, and the records themselves come into being at
// the first call of Records() or Journal(). The Install helpers journal a change and then make it,
// so a test can undo the history and check the outcome with Exists, KeyExists, ValueExists or
// Text. File deletions reach the disk through FileOps, which also notes single files and INF
// removals for the test to inspect.
class RecordsTest : public ::testing::Test {
protected:
    static constexpr const char* kInstalling = "Software\\Korvane\\KV Installer\\Installing";
    static constexpr const char* kInstallingHistory = "Software\\Korvane\\KV Installer\\Installing\\InstHistory";
    static constexpr const char* kInstalled = "Software\\Korvane\\KV Installer\\Installed";
    static constexpr const char* kInstalledHistory = "Software\\Korvane\\KV Installer\\Installed\\InstHistory";
    static constexpr const char* kUninstallInfo = "Software\\Korvane\\KV Installer\\UninstallInfo";
    static constexpr const char* kDestination = "C:\\Program Files\\Korvane\\KV Installer";

    void SetUp() override
    {
        machine::RootDirectory();
        WriteFile("C:\\pkg\\setup.dat",
                  "[PROGRAM_INFO]\nMFG=Korvane\nMDL=KV-100\nVIDPID=VID_1234&PID_0001\n"
                  "PROGRAM_NAME=KV Installer\n");
        WriteFile("C:\\pkg\\data\\zninst.zni", "[START]\nA=1\n");
        WriteFile("C:\\pkg\\data\\zninst.cmd", "[CMD]\nX=1\n");
        WriteFile("C:\\pkg\\data\\ZNDelAll.exe");
        WriteFile("C:\\pkg\\data\\String\\Lang_EN.str", "[MESSAGES]\nMSG_HELLO=Hello\n");
        log_ = std::make_unique<CLog>();
        env_ = std::make_unique<CInstallEnv>(*log_, ui_);
        // The path goes in without the .dat ending. A failed assertion in SetUp makes GoogleTest
        // skip the test body, so no test runs on a half-built environment.
        ASSERT_TRUE(env_->Initialize("C:\\pkg\\setup"));
    }

    // The records as the application builds them, with this test's items.
    CInstallRecords& Records()
    {
        // Built once and kept, so the entries a test adds and the undo that follows work on the
        // same object.
        if (!records_)
            records_ = std::make_unique<CInstallRecords>(*env_, items_, actions_, FileOps());
        return *records_;
    }
    const CHistoryJournal& Journal() { return Records().Journal(); }

    // The copy engine's primitives, stood in for through the host paths.
    CFileUndoOps FileOps()
    {
        CFileUndoOps ops;
        ops.deleteOneFile = [this](const std::string& path) {
            // Noted before the removal is tried, so the list also holds paths that were absent or
            // could not be removed.
            deleted_.push_back(path);
            std::error_code error;
            std::filesystem::remove(machine::ToHostPath(path), error);
            // Removing a missing file sets no error code, so it counts as success, as CFileUndoOps
            // asks.
            return !error;
        };
        // Tree deletions are not noted in deleted_; a test sees them only by their effect on the
        // disk.
        ops.deleteTree = [](const std::string& path) {
            std::error_code error;
            std::filesystem::remove_all(machine::ToHostPath(path), error);
            return !error;
        };
        ops.uninstallOemInf = [this](const std::string& name) -> uint32_t {
            // Records whether the INF file still exists at the moment of the call, which lets a
            // test prove that the removal by name came before the file was deleted.
            oemInfs_.push_back({name, Exists("C:\\Windows\\Inf\\" + name)});
            return 0;
        };
        return ops;
    }

    static void WriteFile(const std::string& windowsPath, const std::string& text = "x")
    {
        const std::filesystem::path host = machine::ToHostPath(windowsPath);
        std::filesystem::create_directories(host.parent_path());
        // Binary mode keeps each \n as written. The temporary stream closes at the end of this
        // statement, so the content is on disk when the helper returns.
        std::ofstream(host, std::ios::binary) << text;
    }
    static void MakeDirectory(const std::string& windowsPath)
    {
        std::filesystem::create_directories(machine::ToHostPath(windowsPath));
    }
    static bool Exists(const std::string& windowsPath)
    {
        return std::filesystem::exists(machine::ToHostPath(windowsPath));
    }

    static bool KeyExists(const std::string& path, HKEY root = HKEY_LOCAL_MACHINE)
    {
        MKEY key = nullptr;
        if (MachineRegOpenKey(root, path.c_str(), &key) != 0)
            return false;
        MachineRegCloseKey(key);
        return true;
    }
    static bool ValueExists(const std::string& path, const char* name, HKEY root = HKEY_LOCAL_MACHINE)
    {
        MKEY key = nullptr;
        if (MachineRegOpenKey(root, path.c_str(), &key) != 0)
            return false;
        // With no type, data or size asked for, the query only tests that the value is there.
        const bool found = MachineRegQueryValue(key, name, nullptr, nullptr, nullptr) == 0;
        MachineRegCloseKey(key);
        return found;
    }
    static std::string Text(const std::string& path, const char* name)
    {
        char buffer[4096] = {};
        return CRegistry::GetValue(path.c_str(), name, buffer, HKEY_LOCAL_MACHINE, sizeof buffer) == 0
                   ? buffer
                   : "<missing>";
    }
    static uint32_t Number(const std::string& path, const char* name)
    {
        // Starting from 0xFFFFFFFF keeps a read that stores nothing from passing for a stored 0,
        // since the call's result is dropped.
        uint32_t number = 0xFFFFFFFF;
        CRegistry::GetValue(path.c_str(), name, &number, HKEY_LOCAL_MACHINE, 0);
        return number;
    }
    static void SetText(const std::string& path, const char* name, const char* text)
    {
        // A failed ASSERT leaves only this helper; the test is marked failed but its body carries
        // on.
        ASSERT_EQ(CRegistry::SetValue(path.c_str(), name, text, HKEY_LOCAL_MACHINE), 0u);
    }
    static void SetNumber(const std::string& path, const char* name, uint32_t number)
    {
        ASSERT_EQ(CRegistry::SetValue(path.c_str(), name, number, HKEY_LOCAL_MACHINE), 0u);
    }

    // What the installer's own run writes at its start.
    void StartRun(uint32_t setupType = 1)
    {
        Records().OpenRun();
        SetNumber(kInstalling, "Setup_Type", setupType);
        SetText(kInstalling, "Dest_Dir", kDestination);
    }

    // A change made the way the installer makes it: the entry first.
    void InstallFile(const std::string& path)
    {
        // If the entry cannot be added, the helper returns here and no unjournaled file is made.
        ASSERT_TRUE(Journal().AddHistoryEntry(path, HistoryKind::File));
        WriteFile(path);
    }
    void InstallDirectory(const std::string& path)
    {
        ASSERT_TRUE(Journal().AddHistoryEntry(path, HistoryKind::Directory));
        MakeDirectory(path);
    }
    void InstallValue(HKEY root, const char* rootName, const std::string& key, const char* name)
    {
        // With key Software\Vendor\Settings and name Old, the entry reads
        // HKEY_LOCAL_MACHINE\Software\Vendor\Settings\Old. Nothing checks that rootName matches
        // root, so the caller must pass a matching pair.
        ASSERT_TRUE(Journal().AddHistoryEntry(std::string(rootName) + "\\" + key + "\\" + name,
                                              HistoryKind::Value));
        ASSERT_EQ(CRegistry::SetValue(key.c_str(), name, "1", root), 0u);
    }

    static bool Logged(const std::string& line) { return LogHasEntry("records_tests", line); }

    // Members are destroyed in reverse order, so the root declared first outlives the log, the
    // environment and the records built on it.
    TempRoot root_;
    CNullUiPort ui_;
    std::unique_ptr<CLog> log_;
    std::unique_ptr<CInstallEnv> env_;
    CItemQueries items_;
    CRecordsActions actions_;
    std::unique_ptr<CInstallRecords> records_;
    struct OemInf {
        std::string name;
        bool fileStillThere;
    };
    std::vector<OemInf> oemInfs_;
    std::vector<std::string> deleted_;  // every file handed to deletion, in order
};
