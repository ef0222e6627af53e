// Measures CopyFileTo (through the write gate, a temporary name and a
// rename) against std::filesystem::copy_file writing straight to the
// target, in one run on the same disk:
//   - many small files, the shape of a driver package (1,000 of 16 KiB);
//   - a few large ones (4 of 64 MiB).
// Prints files or megabytes per second of each side and the ratio
// CopyFileTo / copy_file (above 1: CopyFileTo is faster).
#include "machine/directories.h"
#include "machine/files.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace fs = std::filesystem;

namespace {

struct Shape {
    const char* name;
    int files;
    size_t size;
};

constexpr Shape kShapes[] = {{"small files", 1000, 16 << 10}, {"large files", 4, 64 << 20}};

double Seconds(const std::function<void()>& body)
{
    const auto start = std::chrono::steady_clock::now();
    body();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Fail(const std::string& what, uint32_t error)
{
    std::fprintf(stderr, "copy_bench: %s failed with %u\n", what.c_str(), error);
    std::exit(1);
}

}  // namespace

int main()
{
    char pattern[] = "/tmp/korvane-copy-bench-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const fs::path work = pattern;
    setenv("KORVANE_ROOT", (work / "root").c_str(), 1);
    const fs::path drive = work / "root" / "drive_c";

    for (const Shape& shape : kShapes) {
        const fs::path source = work / "package" / shape.name;
        fs::create_directories(source);
        const std::string data(shape.size, 'k');
        for (int i = 0; i < shape.files; ++i)
            std::ofstream(source / std::to_string(i), std::ios::binary) << data;

        const std::string target = std::string("C:\\gate\\") + shape.name;
        if (uint32_t error = machine::CreateDirectoryPath(target))
            Fail("CreateDirectoryPath", error);
        const fs::path peerTarget = drive / "peer" / shape.name;
        fs::create_directories(peerTarget);

        // Two rounds each, taking turns, so neither side alone enjoys a
        // warm cache; the second round replaces what the first wrote.
        double gate = 0, peer = 0;
        for (int round = 0; round < 2; ++round) {
            gate += Seconds([&] {
                for (int i = 0; i < shape.files; ++i) {
                    const std::string name = std::to_string(i);
                    if (uint32_t error = machine::CopyFileTo("Z:" + (source / name).string(), target + "\\" + name, false))
                        Fail("CopyFileTo", error);
                }
            });
            peer += Seconds([&] {
                for (int i = 0; i < shape.files; ++i) {
                    const std::string name = std::to_string(i);
                    fs::copy_file(source / name, peerTarget / name, fs::copy_options::overwrite_existing);
                }
            });
        }
        const double megabytes = 2.0 * shape.files * static_cast<double>(shape.size) / (1 << 20);
        std::printf("%-12s CopyFileTo %8.0f files/s %8.0f MB/s   copy_file %8.0f files/s %8.0f MB/s   ratio %.2f\n",
                    shape.name, 2 * shape.files / gate, megabytes / gate, 2 * shape.files / peer, megabytes / peer,
                    peer / gate);
    }
    fs::remove_all(work);
    return 0;
}
