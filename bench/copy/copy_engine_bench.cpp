// Measures CT_COPY_FILE against `cp -r` copying the same tree in the same
// run: 2,000 small files (1-4 KB in 20 folders) and 20 files of 8 MB. The
// copy section is one DIRECTORY line of a generated command file, copied
// into a fresh machine root each round with the files recorded in the
// install history, as an installation does. `cp -r` is started with
// posix_spawn (no shell) into a fresh directory. Rounds alternate between
// the sides; the best round of each counts. Prints the times and the ratio
// engine / cp (goal: at most 1.5), and the same copy without the history
// to show what recording costs.
//
// Durability: neither side flushes a file to disk. The engine writes each
// file under a temporary name and renames it, so after a crash a file is
// either complete or missing, never half there under its real name, and
// each history entry is one committed registry transaction. `cp -r` writes
// straight under the final names, so a crash can leave truncated files.
#include "commands/copy_file.h"
#include "env/install_env.h"
#include "log/log.h"
#include "machine/paths.h"
#include "machine/root.h"
#include "ui/ui_port.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

constexpr int kRounds = 5;
constexpr int kSmallFiles = 2000;
constexpr int kSmallFolders = 20;
constexpr int kBigFiles = 20;
constexpr size_t kBigSize = 8u << 20;

[[noreturn]] void Fail(const std::string& what)
{
    std::fprintf(stderr, "copy_engine_bench: %s\n", what.c_str());
    std::exit(1);
}

void WriteFile(const fs::path& path, const std::string& content)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << content;
    if (!out)
        Fail("cannot write " + path.string());
}

// The payload: small files of varying size and a few big ones.
void MakeTree(const fs::path& top)
{
    std::string text;
    for (int i = 0; i < kSmallFiles; ++i) {
        text.assign(1024 + static_cast<size_t>(i * 37 % 3072), static_cast<char>('a' + i % 26));
        WriteFile(top / ("folder" + std::to_string(i % kSmallFolders)) / ("file" + std::to_string(i) + ".dat"), text);
    }
    std::string big(kBigSize, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 2654435761u >> 24);
    for (int i = 0; i < kBigFiles; ++i)
        WriteFile(top / "big" / ("big" + std::to_string(i) + ".bin"), big);
}

// A package in C:\pkg of a fresh machine root whose sections copy the
// tree with its subdirectories: COPY records every file and directory in
// the install history, COPY_QUIET records nothing.
void MakeRoot(const fs::path& root, const fs::path& tree)
{
    setenv("KORVANE_ROOT", root.c_str(), 1);
    machine::RootDirectory();
    const fs::path pkg = machine::ToHostPath("C:\\pkg");
    WriteFile(pkg / "setup.dat", "[PROGRAM_INFO]\nMFG=Korvane\nMDL=KV-100\nVIDPID=VID_1234&PID_0001\n"
                                 "PROGRAM_NAME=KV Installer\n");
    WriteFile(pkg / "data" / "zninst.zni", "[START]\nA=1\n");
    WriteFile(pkg / "data" / "String" / "Lang_EN.str", "[MESSAGES]\nMSG_HELLO=Hello\n");
    const std::string line = "DIRECTORY = " + machine::ToWindowsPath(tree) + ", C:\\Program Files\\Korvane\\Payload, 1";
    WriteFile(pkg / "data" / "zninst.cmd", "[COPY]\n" + line + "\n[COPY_QUIET]\n" + line + ", 0\n");
}

double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double RunEngine(const fs::path& root, const fs::path& tree, const char* section)
{
    MakeRoot(root, tree);
    CLog log;
    CNullUiPort ui;
    CInstallEnv env(log, ui);
    if (!env.Initialize("C:\\pkg\\setup"))
        Fail("the package does not initialize");
    CCopyFile copy(env);
    CommandRecord record;
    record.type = "CT_COPY_FILE";
    record.params[0] = section;
    const auto start = std::chrono::steady_clock::now();
    if (!copy.CopyFileCommand(record))
        Fail("CT_COPY_FILE failed");
    const double seconds = Seconds(start);
    const fs::path copied = machine::ToHostPath("C:\\Program Files\\Korvane\\Payload\\big\\big0.bin");
    if (fs::file_size(copied) != kBigSize)
        Fail("the engine did not copy the tree");
    return seconds;
}

double RunCp(const fs::path& tree, const fs::path& target)
{
    std::string program = "cp";
    std::string recursive = "-r";
    std::string from = tree.string();
    std::string to = target.string();
    char* argv[] = {program.data(), recursive.data(), from.data(), to.data(), nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    if (posix_spawnp(&child, "cp", nullptr, nullptr, argv, environ) != 0)
        Fail("cannot start cp");
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        Fail("cp -r failed");
    return Seconds(start);
}

}  // namespace

int main()
{
    std::string pattern = (fs::temp_directory_path() / "copy_engine_bench.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        Fail("mkdtemp");
    const fs::path dir = pattern;
    const fs::path tree = dir / "tree";
    MakeTree(tree);

    double engine = 1e9;
    double quiet = 1e9;
    double cp = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        cp = std::min(cp, RunCp(tree, dir / "cp"));
        fs::remove_all(dir / "cp");
        engine = std::min(engine, RunEngine(dir / "root", tree, "COPY"));
        fs::remove_all(dir / "root");
        quiet = std::min(quiet, RunEngine(dir / "root", tree, "COPY_QUIET"));
        fs::remove_all(dir / "root");
    }

    std::printf("%d small files and %d files of %zu MB, best of %d rounds\n", kSmallFiles, kBigFiles,
                kBigSize >> 20, kRounds);
    std::printf("%-32s %8.3f s  %6.2f x cp (goal: at most 1.50)\n", "CT_COPY_FILE, history recorded", engine,
                engine / cp);
    std::printf("%-32s %8.3f s  %6.2f x cp\n", "CT_COPY_FILE, nothing recorded", quiet, quiet / cp);
    std::printf("%-32s %8.3f s\n", "cp -r", cp);

    fs::remove_all(dir);
    return 0;
}
