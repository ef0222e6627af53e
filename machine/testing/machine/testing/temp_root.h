// Private temporary directories for tests, and the fresh machine root made
// from one. Each is removed with everything in it when the object goes, so
// a test never sees what an earlier one left behind.
#pragma once

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "korvane-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
        dir_ = pattern;
    }
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& dir() const { return dir_; }

private:
    std::filesystem::path dir_;
};

// A temporary directory that KORVANE_ROOT names while it exists, so the
// machine layer starts from an empty drive C: and an empty registry store.
class TempRoot {
public:
    TempRoot() { setenv("KORVANE_ROOT", dir_.dir().c_str(), 1); }
    ~TempRoot() { unsetenv("KORVANE_ROOT"); }
    TempRoot(const TempRoot&) = delete;
    TempRoot& operator=(const TempRoot&) = delete;

    const std::filesystem::path& dir() const { return dir_.dir(); }

private:
    TempDir dir_;
};
