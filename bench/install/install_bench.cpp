// Measures a silent install of the demo package (1,088 files, registry
// records, three items whose programs run, shortcuts, the uninstall entry)
// against `cp -r` of the package's payload in the same run, and the silent
// removal against `rm -rf` of the installed tree. Each side runs as its own
// process into a fresh directory; rounds alternate between the sides and
// the best round of each counts. Prints the times and the ratios (goal:
// install at most 2 x cp).
//
// The sides differ in what they promise: setup journals every change
// before making it and copies each file through a temporary name, so a run
// killed at any point can be removed completely; `cp -r` writes straight
// under the final names and records nothing.
#include "machine/testing/root_programs.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kRounds = 5;

[[noreturn]] void Fail(const std::string& what)
{
    std::fprintf(stderr, "install_bench: %s\n", what.c_str());
    std::exit(1);
}

double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs a program (searched in PATH) with `root` as the machine root; its
// exit status.
int Run(std::vector<std::string> command, const fs::path& root = {})
{
    std::vector<char*> argv;
    for (std::string& word : command)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry)
        if (std::string(*entry).rfind("KORVANE_ROOT=", 0) != 0)
            environment.emplace_back(*entry);
    if (!root.empty())
        environment.push_back("KORVANE_ROOT=" + root.string());
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0)
        Fail("cannot start " + command[0]);
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        Fail(command[0] + " did not end normally");
    return WEXITSTATUS(status);
}

double Timed(const std::vector<std::string>& command, const fs::path& root = {}, int expected = 0)
{
    const auto start = std::chrono::steady_clock::now();
    const int status = Run(command, root);
    const double seconds = Seconds(start);
    if (status != expected)
        Fail(command[0] + " ended with " + std::to_string(status));
    return seconds;
}

// The package as it ships: its files with the generated payload, the
// helpers in data/, and a link to the setup program.
fs::path MakePackage(const fs::path& dir)
{
    const fs::path package = dir / "package";
    fs::copy(DEMO_PACKAGE_SOURCE, package, fs::copy_options::recursive);
    fs::remove_all(package / "Payload");
    if (Run({"sh", (package / "make-payload.sh").string(), package.string()}) != 0)
        Fail("make-payload.sh failed");
    for (const auto& helper : fs::directory_iterator(HELPERS_DIR))
        fs::copy_file(helper.path(), package / "data" / helper.path().filename());
    fs::create_symlink(SETUP_PROGRAM, package / "setup");
    return package;
}

size_t CountFiles(const fs::path& top)
{
    size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(top))
        files += entry.is_regular_file();
    return files;
}

}  // namespace

int main()
{
    std::string pattern = (fs::temp_directory_path() / "install_bench.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        Fail("mkdtemp");
    const fs::path dir = pattern;
    const fs::path package = MakePackage(dir);
    const std::string setup = (package / "setup").string();
    const fs::path root = dir / "root";
    const fs::path installed = root / "drive_c" / "Program Files" / "Korvane" / "LX-200";
    constexpr int kRebootNeeded = 8;  // the uninstaller's own copy goes at the next start

    double install = 1e9, cp = 1e9, removal = 1e9, rm = 1e9;
    size_t files = 0;
    for (int round = 0; round < kRounds; ++round) {
        cp = std::min(cp, Timed({"cp", "-r", (package / "Payload").string(), (dir / "cp").string()}));
        fs::remove_all(dir / "cp");

        fs::create_directories(root);
        install = std::min(install, Timed({setup, "/S"}, root));
        files = CountFiles(root / "drive_c");
        Run({"cp", "-a", installed.string(), (dir / "tree").string()});
        rm = std::min(rm, Timed({"rm", "-rf", (dir / "tree").string()}));
        removal = std::min(removal, Timed({setup, "/U", "/S"}, root, kRebootNeeded));
        if (!WaitForProgramsOfRoot(root) || fs::exists(installed))
            Fail("the removal left the installed tree");
        fs::remove_all(root);
    }

    std::printf("demo package: %zu files in the root after the install, best of %d rounds\n", files, kRounds);
    std::printf("%-28s %8.3f s  %6.2f x cp -r (goal: at most 2.00)\n", "setup /S (install)", install,
                install / cp);
    std::printf("%-28s %8.3f s\n", "cp -r of the payload", cp);
    std::printf("%-28s %8.3f s  %6.2f x rm -rf\n", "setup /U /S (removal)", removal, removal / rm);
    std::printf("%-28s %8.3f s\n", "rm -rf of the installed tree", rm);
    fs::remove_all(dir);
    return 0;
}
