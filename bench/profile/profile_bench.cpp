// Loads generated profiles that stress the loader and prints, for each,
// the load result, what was loaded, the time against reading the same
// bytes from disk (the peer), and the peak memory of this process.
//
//   profile_bench lines      a 2 MB file of one-character lines under one header
//   profile_bench sections   20,000 sections of one line each
//   profile_bench limit      as many one-character lines as one load accepts
//
// Each shape runs in its own process so that the peak memory is its own.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "machine/files.h"
#include "profile/profile.h"

namespace {

constexpr std::size_t kLinesFileSize = 2 << 20;
constexpr int kSectionCount = 20000;

std::string OneCharacterLines(std::size_t count)
{
    std::string text = "[S]\n";
    for (std::size_t i = 0; i < count; ++i)
        text += "k\n";
    return text;
}

std::string ManySections()
{
    std::string text;
    for (int i = 0; i < kSectionCount; ++i)
        text += "[Section" + std::to_string(i) + "]\nKey=" + std::to_string(i) + "\n";
    return text;
}

double Seconds(const std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

long PeakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void Measure(const char* shape, const std::string& text)
{
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("profile_bench_" + std::string(shape) + ".zni");
    std::ofstream(file, std::ios::binary)
        .write(text.data(), static_cast<std::streamsize>(text.size()));

    auto start = std::chrono::steady_clock::now();
    std::string bytes;
    machine::ReadWholeFile(file.string(), bytes);
    const double readSeconds = Seconds(start);

    start = std::chrono::steady_clock::now();
    CProfile profile;
    profile.Create(file.string().c_str(), nullptr);
    const double loadSeconds = Seconds(start);

    static char names[1 << 20];
    const DWORD listed = profile.GetSectionName(names, sizeof names, false);
    std::printf("%s: %zu bytes, loaded=%d, section list %lu, load %.3f s, read %.6f s, "
                "ratio %.0f, peak %ld MB\n",
                shape, text.size(), profile.IsLoaded() ? 1 : 0, static_cast<unsigned long>(listed),
                loadSeconds, readSeconds, loadSeconds / readSeconds, PeakKilobytes() / 1024);
    std::filesystem::remove(file);
}

}  // namespace

int main(int argc, char** argv)
{
    const char* shape = argc > 1 ? argv[1] : "";
    if (std::strcmp(shape, "lines") == 0)
        Measure(shape, OneCharacterLines(kLinesFileSize / 2));
    else if (std::strcmp(shape, "sections") == 0)
        Measure(shape, ManySections());
    else if (std::strcmp(shape, "limit") == 0)
        Measure(shape, OneCharacterLines(kMaxProfileLines));
    else {
        std::fprintf(stderr, "usage: profile_bench lines|sections|limit\n");
        return 2;
    }
    return 0;
}
