// jobhook_bench: pushes a job stream of mixed-size data blocks through
// jobhook-filter (with a filter library that discards the data) and through
// cat, both to /dev/null, and prints the speed of each and their ratio: once
// with the stream as a file (jobhook-filter maps it), once through a pipe
// from cat (jobhook-filter reads it), against cat | cat.
//
//   jobhook_bench [MiB]        default 1024 (1 GiB)
//
// The goal for the filter is at least 0.9 times the speed of cat.
#include "job_stream_writer.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using jobhook::DataRecord;
using jobhook::JobStreamWriter;
using jobhook::StreamCommand;

namespace {

constexpr int kRounds = 3;

// Mixed record sizes from 16 bytes to 256 KiB, the same in every run.
uint32_t NextRecordSize(uint32_t& seed)
{
    seed = seed * 1664525u + 1013904223u;
    const uint32_t magnitude = 4 + (seed >> 28) % 15;  // 2^4 .. 2^18
    return 1u << magnitude | (seed >> 8) % (1u << magnitude);
}

uint64_t WriteStream(const fs::path& path, uint64_t bytes)
{
    std::ofstream out(path, std::ios::binary);
    JobStreamWriter writer;
    writer.command(StreamCommand::StartDoc);
    writer.command(StreamCommand::StartPage);
    uint32_t seed = 2024;
    uint64_t written = 0;
    while (written < bytes) {
        std::vector<DataRecord> records;
        size_t blockSize = 0;
        for (int i = 0; i < 4 && blockSize < 512 * 1024; ++i) {
            const uint32_t size = std::min(NextRecordSize(seed), 256u * 1024);
            records.push_back({size % 3 == 0 ? size / 2 : 0, std::string(size, char('a' + i))});
            blockSize += size;
        }
        writer.data(records);
        written += writer.bytes().size();
        out << writer.take();
    }
    writer.command(StreamCommand::EndPage, jobhook::Le32(0));
    writer.command(StreamCommand::EndDoc);
    written += writer.bytes().size();
    out << writer.take();
    return out ? written : 0;
}

// Runs a program with standard output and error to /dev/null; seconds of wall time,
// or a negative value when it failed.
double TimedRun(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    int status = 0;
    const bool ran = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0 &&
                     waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
                     WEXITSTATUS(status) == 0;
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    posix_spawn_file_actions_destroy(&actions);
    return ran ? elapsed.count() : -1;
}

// The best of a few rounds, so a busy moment of the machine counts less.
double BestRun(const std::vector<std::string>& args)
{
    double best = -1;
    for (int round = 0; round < kRounds; ++round) {
        const double seconds = TimedRun(args);
        if (seconds < 0)
            return -1;
        if (best < 0 || seconds < best)
            best = seconds;
    }
    return best;
}

// A shell command line word.
std::string Quoted(const std::string& word)
{
    std::string quoted = "'";
    for (const char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

void PrintComparison(const char* filterLabel, const char* catLabel, double filter, double cat, uint64_t bytes)
{
    const double megabytes = double(bytes) / 1e6;
    std::printf("%-28s %8.1f MB/s  (%.3f s)\n", catLabel, megabytes / cat, cat);
    std::printf("%-28s %8.1f MB/s  (%.3f s)\n", filterLabel, megabytes / filter, filter);
    std::printf("ratio %s / %s: %.2f (goal >= 0.90)\n", filterLabel, catLabel, cat / filter);
}

void Install(const fs::path& from, const fs::path& to)
{
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

}  // namespace

int main(int argc, char** argv)
{
    const uint64_t mebibytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
    if (mebibytes == 0) {
        std::fprintf(stderr, "usage: jobhook_bench [MiB]\n");
        return 2;
    }
    const fs::path dir = fs::temp_directory_path() / ("jobhook-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    Install(JOBHOOK_FILTER_PROGRAM, dir / "jobhook-filter");
    Install(JOBHOOK_MODULE, dir / "libjobhook-ud.so");
    Install(DISCARD_FILTER, dir / "libjobhook-um.so");

    const fs::path stream = dir / "job.stream";
    std::printf("writing a job stream of %llu MiB ...\n", static_cast<unsigned long long>(mebibytes));
    const uint64_t bytes = WriteStream(stream, mebibytes << 20);
    int status = 1;
    if (bytes == 0) {
        std::fprintf(stderr, "cannot write %s\n", stream.c_str());
    } else {
        TimedRun({"cat", stream.string()});  // into the page cache
        const std::string filterProgram = (dir / "jobhook-filter").string();
        const double cat = BestRun({"cat", stream.string()});
        const double filter = BestRun({filterProgram, "1", "bench", "bench", "1", "", stream.string()});
        const std::string feed = "cat " + Quoted(stream.string()) + " | ";
        const double catPipe = BestRun({"sh", "-c", feed + "cat"});
        const double filterPipe =
            BestRun({"sh", "-c", feed + Quoted(filterProgram) + " 1 bench bench 1 ''"});
        if (cat < 0 || filter < 0 || catPipe < 0 || filterPipe < 0) {
            std::fprintf(stderr, "a run failed (cat %.3f s, jobhook-filter %.3f s, cat | cat %.3f s, "
                                 "cat | jobhook-filter %.3f s)\n", cat, filter, catPipe, filterPipe);
        } else {
            PrintComparison("jobhook-filter FILE", "cat FILE", filter, cat, bytes);
            PrintComparison("cat FILE | jobhook-filter", "cat FILE | cat", filterPipe, catPipe, bytes);
            status = 0;
        }
    }
    fs::remove_all(dir);
    return status;
}
