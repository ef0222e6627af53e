// Measures the start of the wizard: `setup` of the demo package (with its
// helpers) from the moment it is started to the moment it opens its first
// page, against a Qt Widgets program that shows one window, both on the
// offscreen platform and started as their own processes. Rounds alternate
// between the two and the best round of each counts (after one round each
// to warm the caches); prints the wall-clock times, the processor times
// (which other load on the machine changes less) and their ratios (goal:
// setup at most 1.5 x the one window).
//
// The moment of the first page is the log line of the start section's
// CT_OPEN_DLG, written as the page is opened; the peer writes a line to a
// file once its window is painted. Both files are watched the same way.
#include "machine/testing/root_programs.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kRounds = 7;
constexpr const char* kFirstPageLine = "Call Command : Type = CT_OPEN_DLG";

[[noreturn]] void Fail(const std::string& what)
{
    std::fprintf(stderr, "startup_bench: %s\n", what.c_str());
    std::exit(1);
}

std::vector<std::string> Environment(const fs::path& root)
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        if (text.rfind("KORVANE_ROOT=", 0) != 0 && text.rfind("QT_QPA_PLATFORM=", 0) != 0)
            environment.push_back(text);
    }
    environment.push_back("KORVANE_ROOT=" + root.string());
    environment.push_back("QT_QPA_PLATFORM=offscreen");
    return environment;
}

pid_t Spawn(std::vector<std::string> command, std::vector<std::string> environment)
{
    std::vector<char*> argv;
    for (std::string& word : command)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0)
        Fail("cannot start " + command[0]);
    return child;
}

bool FileHolds(const fs::path& file, const std::string& text)
{
    std::ifstream in(file, std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)), {});
    return content.find(text) != std::string::npos;
}

// The processor time all threads of a process have had so far, in
// seconds (the scheduler's nanosecond count of each thread).
double ProcessorSeconds(pid_t process)
{
    double seconds = 0;
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(process) + "/task", ec)) {
        std::ifstream in(task.path() / "schedstat");
        unsigned long long nanoseconds = 0;
        if (in >> nanoseconds)
            seconds += static_cast<double>(nanoseconds) * 1e-9;
    }
    return seconds;
}

struct Times {
    double wall = 1e9;       // from the start to the window
    double processor = 1e9;  // of the program meanwhile, on every core
    void Keep(const Times& other)
    {
        wall = std::min(wall, other.wall);
        processor = std::min(processor, other.processor);
    }
};

// Starts the program and measures it until `file` holds `line`; the
// program is then ended.
Times TimeToLine(const std::vector<std::string>& command, const fs::path& root, const fs::path& file,
                 const std::string& line)
{
    fs::remove(file);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = Spawn(command, Environment(root));
    for (;;) {
        if (FileHolds(file, line))
            break;
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child)
            Fail(command[0] + " ended before it showed a window");
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(60))
            Fail(command[0] + " showed no window within a minute");
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    Times times;
    times.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    times.processor = ProcessorSeconds(child);
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    return times;
}

// The package as it ships: its files, the helpers in data/, and a link to
// the setup program.
fs::path MakePackage(const fs::path& dir)
{
    const fs::path package = dir / "package";
    fs::copy(DEMO_PACKAGE_SOURCE, package, fs::copy_options::recursive);
    for (const auto& helper : fs::directory_iterator(HELPERS_DIR))
        fs::copy_file(helper.path(), package / "data" / helper.path().filename());
    fs::create_symlink(SETUP_PROGRAM, package / "setup");
    return package;
}

// The run log of setup in the root's temporary directory.
fs::path SetupLog(const fs::path& root)
{
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(root / "drive_c" / "Users", ec))
        if (entry.path().filename() == "setup.log")
            return entry.path();
    return {};
}

}  // namespace

int main()
{
    std::string pattern = (fs::temp_directory_path() / "startup_bench.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        Fail("mkdtemp");
    const fs::path dir = pattern;
    const fs::path package = MakePackage(dir);
    const fs::path root = dir / "root";
    fs::create_directories(root);
    const std::vector<std::string> setup{(package / "setup").string()};
    const fs::path marker = dir / "shown.txt";
    const std::vector<std::string> window{ONE_WINDOW_PROGRAM, marker.string()};

    // The first run makes the root and its log; later runs start on it, as
    // a user's second start would.
    TimeToLine(window, root, marker, "shown");
    fs::path log;
    {
        const pid_t first = Spawn(setup, Environment(root));
        for (int i = 0; i < 60000 && (log = SetupLog(root)).empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        kill(first, SIGTERM);
        waitpid(first, nullptr, 0);
        if (log.empty())
            Fail("setup wrote no log");
    }
    Times best, peer;
    for (int round = 0; round < kRounds; ++round) {
        peer.Keep(TimeToLine(window, root, marker, "shown"));
        best.Keep(TimeToLine(setup, root, log, kFirstPageLine));
    }
    WaitForProgramsOfRoot(root);
    fs::remove_all(dir);

    std::printf("best of %d rounds, offscreen platform; processor time counts every thread\n", kRounds);
    std::printf("%-36s %7.3f s  %5.2f x one window (goal: at most 1.50)\n",
                "setup: start to first page, wall", best.wall, best.wall / peer.wall);
    std::printf("%-36s %7.3f s  %5.2f x one window\n", "setup: processor time until then",
                best.processor, best.processor / peer.processor);
    std::printf("%-36s %7.3f s\n", "one Qt window: start to painted, wall", peer.wall);
    std::printf("%-36s %7.3f s\n", "one Qt window: processor time", peer.processor);
    return 0;
}
