// A package made of the sample helpers in a machine root of its own: the
// built helpers copied into C:\pkg\data under their package names and
// loaded through the installer's bridge.
#pragma once

#include "helpers/external_fnt.h"
#include "log/log.h"
#include "machine/files.h"
#include "machine/paths.h"
#include "machine/testing/temp_root.h"
#include "registry/registry.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

namespace sample_package {

namespace fs = std::filesystem;

inline constexpr const char* kPackage = "C:\\pkg";
inline constexpr const char* kInstalling = "Software\\Korvane\\KV-100\\Installing";

// The data file's settings: none, so every helper is found at its default
// name, resolved against the package directory.
class DefaultConfig : public CHelperConfig {
public:
    bool ReadSetting(const std::string&, const std::string&, std::string&) const override
    {
        return false;
    }
    std::string PlatformSection(const std::string& section) const override { return section; }
    std::string ResolveFileName(const std::string& name, bool mustExist) const override
    {
        const std::string path = std::string(kPackage) + name.substr(1);
        return mustExist && !machine::FileExists(path) ? std::string() : path;
    }
};

class SamplePackageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("KORVANE_INSTALL_TIMEOUT", "20", 1);
        const fs::path data = machine::ToHostPath(std::string(kPackage) + "\\data");
        fs::create_directories(data);
        for (const fs::directory_entry& file : fs::directory_iterator(HELPER_PACKAGE_DIR))
            fs::copy_file(file.path(), data / file.path().filename());
        log_ = std::make_unique<CLog>();
        bridge_ = std::make_unique<CExternalFnt>(*log_);
        bridge_->Load("INSTALLER_FILE_INFO", DefaultConfig());
    }
    void TearDown() override
    {
        bridge_.reset();
        log_.reset();
        unsetenv("KORVANE_INSTALL_TIMEOUT");
    }

    // Writes an executable file at a Windows-form path of the root.
    static void WriteScript(const std::string& path, const std::string& text)
    {
        const fs::path host = machine::ToHostPath(path);
        fs::create_directories(host.parent_path());
        std::ofstream(host) << text;
        chmod(host.c_str(), 0755);
    }

    static std::string HostPath(const std::string& path) { return machine::ToHostPath(path).string(); }

    static std::string ReadText(const std::string& key, const char* name)
    {
        char text[4096] = {};
        if (CRegistry::GetValue(key.c_str(), name, text, HKEY_LOCAL_MACHINE, sizeof text) != 0)
            return "<missing>";
        return text;
    }
    static uint32_t ReadNumber(const std::string& key, const char* name)
    {
        uint32_t number = 0xDEADBEEF;
        CRegistry::GetValue(key.c_str(), name, &number, HKEY_LOCAL_MACHINE, 0);
        return number;
    }

    // First, so it outlives everything that writes into the root.
    TempRoot root_;
    std::unique_ptr<CLog> log_;
    std::unique_ptr<CExternalFnt> bridge_;
};

}  // namespace sample_package
