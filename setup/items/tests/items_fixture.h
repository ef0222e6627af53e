// A machine root of its own per test with a small package in C:\pkg: the
// data file setup.dat (written by each test after a fixed model and
// platform table), configure, command and string files, and the item
// list wired to recording links.
#pragma once

#include "env/install_env.h"
#include "items/item.h"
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
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The printer list as the printer subsystem will keep it.
class RecordingPrinterList : public CItemPrinterList {
public:
    void Clear() override { records.clear(); }
    void Add(const ItemPrinterRecord& record) override { records.push_back(record); }
    // Ignores the index, so every printer gets the same name, which is empty until a test sets it.
    std::string PrinterNameFor(int32_t) const override { return printerName; }
    // The uninstall flag alone picks the text; item and index play no part.
    std::string CommandParams(const ITEM_ENTRY&, int32_t, bool uninstall) const override
    {
        return uninstall ? uninstallParams : installParams;
    }

    // Holds what was added since the last Clear, in the order of the calls.
    std::vector<ItemPrinterRecord> records;
    std::string printerName;
    std::string installParams;
    std::string uninstallParams;
};

// Environment and item list are built on first use, not in SetUp, so a test can write its data
// file and registry values first. The usual path is Load: it writes setup.dat, initialises the
// environment, creates the list with its links and loads it. Tests may call TearDown and SetUp
// themselves to start over with an empty machine.
class ItemsTest : public ::testing::Test {
protected:
    static constexpr const char* kProgram = "C:\\pkg\\setup";
    static constexpr const char* kInstalling = "Software\\Korvane\\KV Installer\\Installing";
    static constexpr const char* kInstalled = "Software\\Korvane\\KV Installer\\Installed";
    static constexpr const char* kUninstallInfo = "Software\\Korvane\\KV Installer\\UninstallInfo";

    void SetUp() override
    {
        // The root comes first, because the files below and the log are meant to land in it.
        root_.emplace();
        machine::RootDirectory();
        WriteFile("C:\\pkg\\data\\zninst.zni", "[START]\nA=1\n");
        WriteFile("C:\\pkg\\data\\zninst.cmd", "[CMD]\nX=1\n");
        WriteFile("C:\\pkg\\data\\String\\Lang_EN.str", "[MESSAGES]\nMSG_HELLO=Hello\n");
        WriteFile("C:\\pkg\\bin\\inst.exe", "program");
        WriteFile("C:\\pkg\\bin\\uninst.exe", "program");
        WriteFile("C:\\pkg\\bin\\drvinst.exe", "program");
        // The two files give the Class key in different forms: spaces around the equals sign and a
        // trailing comment for Printer, the bare form for Ports.
        WriteFile("C:\\pkg\\drv\\kv.inf", "; driver\n[Version]\nSignature=\"$Windows NT$\"\n"
                                          "Class = Printer ; the class\n");
        WriteFile("C:\\pkg\\drv\\odd.inf", "[Version]\nClass=Ports\n");
        // The CLog constructor already creates its file in the machine's temp directory, so it has
        // to run after the root is set up.
        log_ = std::make_unique<CLog>();
    }
    void TearDown() override
    {
        // Goes from user to used: the list was built on the environment, the environment on the
        // log, and the log file lies under the root. The recording members and ui_ are not reset,
        // so their contents carry over when a test restarts the fixture.
        items_.reset();
        env_.reset();
        log_.reset();
        root_.reset();
    }

    static void WriteFile(const std::string& windowsPath, const std::string& text)
    {
        const std::filesystem::path host = machine::ToHostPath(windowsPath);
        std::filesystem::create_directories(host.parent_path());
        // Binary mode keeps the line ends as given. The unnamed stream closes at the end of the
        // statement, so the file is complete on return; an existing file is replaced.
        std::ofstream(host, std::ios::binary) << text;
    }

    // The data file: model and platform table (the machine is a 64-bit
    // Windows 10, so the platform key is WIN10), then `text`.
    static void WriteData(const std::string& text)
    {
        // The text follows directly on the [OS_DEFINE] lines, so it should begin with a section
        // header; keys before the first header would fall into that section.
        WriteFile("C:\\pkg\\setup.dat",
                  "[PROGRAM_INFO]\nMFG=Korvane\nMDL=KV-100\nVIDPID=VID_1234&PID_0001\n"
                  "PROGRAM_NAME=KV Installer\n[OS_DEFINE]\nDEF_WIN2KS=WIN10\n" +
                      text);
    }

    CInstallEnv& Env()
    {
        // Creates the environment without initialising it; Items() does that, or the test itself.
        if (!env_)
            env_ = std::make_unique<CInstallEnv>(*log_, ui_);
        return *env_;
    }

    // Builds the environment and the item list (not loaded yet).
    CItem& Items()
    {
        if (!items_) {
            // EXPECT is used because gtest's ASSERT macros need a function returning void.
            EXPECT_TRUE(Env().Initialize(kProgram));
            CItemLinks links;
            // The lambdas read the members when called, so a test can set installedDriver_ or
            // usedDriver_ after the list is built. While these are empty, no non-empty name
            // matches.
            links.isDriverInstalled = [this](const std::string& name) {
                return name == installedDriver_;
            };
            links.isDriverUsedByPrinter = [this](const std::string& name) {
                return name == usedDriver_;
            };
            links.writeCopySection = [this](const std::string& section) {
                copySections_.push_back(section);
                return true;
            };
            // Notes the section before answering, so SC_BROKEN appears in shortcutSections_
            // although it reports failure.
            links.writeShortcutRecord = [this](const std::string& section) {
                shortcutSections_.push_back(section);
                return section != "SC_BROKEN";
            };
            // Keeps the type and first parameter only: type T with first parameter P is stored as
            // "T(P)".
            links.runCommand = [this](const CommandRecord& command) {
                commands_.push_back(command.type + "(" + command.params[0] + ")");
                return true;
            };
            items_ = std::make_unique<CItem>(Env(), std::move(links));
            items_->SetPrinterList(&printers_);
        }
        return *items_;
    }

    // Loads the item list of a data file made of `text`.
    CItem& Load(const std::string& text)
    {
        // The data must be on disk before Items(), whose first call initialises the environment
        // from it.
        WriteData(text);
        CItem& items = Items();
        items.LoadItems();
        return items;
    }

    // Returns a marker for a failed read, so a missing value can be told from an empty one.
    static std::string Text(const std::string& key, const char* name)
    {
        char buffer[4096] = {};
        if (CRegistry::GetValue(key.c_str(), name, buffer, HKEY_LOCAL_MACHINE, sizeof(buffer)) != 0)
            return "<missing>";
        return buffer;
    }
    // An empty result means the read failed, which keeps a missing value apart from a stored 0.
    static std::optional<uint32_t> Number(const std::string& key, const char* name)
    {
        uint32_t value = 0;
        if (CRegistry::GetValue(key.c_str(), name, &value, HKEY_LOCAL_MACHINE, 4) != 0)
            return std::nullopt;
        return value;
    }
    static void SetNumber(const std::string& key, const char* name, uint32_t value)
    {
        // A failed ASSERT here leaves this helper but not the calling test, which runs on with the
        // failure recorded.
        ASSERT_EQ(CRegistry::SetValue(key.c_str(), name, value, HKEY_LOCAL_MACHINE), 0u);
    }
    static void SetText(const std::string& key, const char* name, const std::string& value)
    {
        ASSERT_EQ(CRegistry::SetValue(key.c_str(), name, value.c_str(), HKEY_LOCAL_MACHINE), 0u);
    }
    // For example, kInstalling and "GRAY_ITEM" give the Installing key followed by
    // \Items\GRAY_ITEM.
    static std::string ItemRecord(const std::string& base, const std::string& name)
    {
        return base + "\\Items\\" + name;
    }

    static bool Logged(const std::string& line) { return LogHasEntry("items_tests", line); }

    // Members are destroyed in reverse order, so the root, ui_ and the log outlast the environment
    // and the list built on them.
    std::optional<TempRoot> root_;
    CNullUiPort ui_;
    std::unique_ptr<CLog> log_;
    std::unique_ptr<CInstallEnv> env_;
    std::unique_ptr<CItem> items_;
    RecordingPrinterList printers_;
    std::string installedDriver_;
    std::string usedDriver_;
    std::vector<std::string> copySections_;
    std::vector<std::string> shortcutSections_;
    std::vector<std::string> commands_;
};
