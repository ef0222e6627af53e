// A fresh machine root in a temporary directory for the lifetime of a test.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

class TempRoot {
public:
    TempRoot()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "machine-test-XXXXXX").string();
        dir_ = mkdtemp(pattern.data());
        setenv("KORVANE_ROOT", dir_.c_str(), 1);
    }
    ~TempRoot()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    TempRoot(const TempRoot&) = delete;
    TempRoot& operator=(const TempRoot&) = delete;

    const std::filesystem::path& dir() const { return dir_; }

private:
    std::filesystem::path dir_;
};
