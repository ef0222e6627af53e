// Measures CRegistry on the registry store against raw SQLite writing and
// reading the same rows, in one run on the same disk:
//   - the install-history pattern: read the entry count, write an entry,
//     write the new count (10,000 times);
//   - single SetValue and single GetValue calls (10,000 each).
// Prints operations per second of each side and the ratio raw / CRegistry.
#include "raw_sqlite.h"
#include "registry/registry.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace {

// Also the number of entries the history rounds leave behind, File_0 to File_9999, which the read
// rounds then look up by round number.
constexpr int kRounds = 10000;
constexpr const char* kHistoryKey = "Software\\Korvane\\Installer\\History";
constexpr const char* kSingleKey = "Software\\Korvane\\Installer\\Settings";

std::string EntryName(uint32_t index) { return "File_" + std::to_string(index); }
std::string EntryText(int round)
{
    // The round number keeps each text different, so no round rewrites the text of the one before.
    return "C:\\Program Files\\Korvane\\Driver\\file" + std::to_string(round) + ".dll";
}

// Operations per second of `rounds` calls of `body`, each `opsPerRound`
// operations.
double Measure(int opsPerRound, const std::function<void(int)>& body)
{
    // The cost of calling through std::function is inside the timed span, equally for both sides.
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < kRounds; ++round)
        body(round);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    // With 3 operations per round, 10,000 rounds in 2 s give 30,000 / 2 = 15,000 operations per
    // second.
    return kRounds * opsPerRound / elapsed.count();
}

// Ends the run at once, so a failing call is never timed as a fast one.
void Fail(const char* what, uint32_t error)
{
    std::fprintf(stderr, "registry_bench: %s failed with %u\n", what, error);
    std::exit(1);
}

void RegistryHistoryRound(int round)
{
    uint32_t count = 0;
    // Error 2 is the Windows code for something not found. It is let through because the first
    // round runs before any Count has been written.
    if (uint32_t error = CRegistry::GetValue(kHistoryKey, "Count", &count, HKEY_LOCAL_MACHINE, 0);
        error && error != 2)
        Fail("GetValue", error);
    // The count read above names the new entry: with a count of 5 this writes File_5, then stores
    // 6.
    if (uint32_t error = CRegistry::SetValue(kHistoryKey, EntryName(count).c_str(),
                                             EntryText(round).c_str(), HKEY_LOCAL_MACHINE))
        Fail("SetValue text", error);
    if (uint32_t error = CRegistry::SetValue(kHistoryKey, "Count", count + 1, HKEY_LOCAL_MACHINE))
        Fail("SetValue count", error);
}

// The same three operations in the same order as RegistryHistoryRound. A missing Count needs no
// special case, since GetNumber then gives 0.
void RawHistoryRound(RawSqlite& raw, int round)
{
    const uint32_t count = raw.GetNumber("Count");
    raw.SetText(EntryName(count), EntryText(round));
    raw.SetNumber("Count", count + 1);
}

void Report(const char* what, double registry, double raw)
{
    // A ratio above 1 means raw SQLite is faster: 20,000 raw against 10,000 for CRegistry prints
    // 2.00.
    std::printf("%-36s %12.0f %12.0f %8.2f\n", what, registry, raw, raw / registry);
}

}  // namespace

int main()
{
    // mkdtemp replaces the X characters in place, so the path has to be in a writable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "registry_bench.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        Fail("mkdtemp", 0);
    const std::filesystem::path dir = pattern;
    // Set before the first CRegistry call, since a later change could come too late for it.
    setenv("KORVANE_ROOT", (dir / "root").c_str(), 1);
    RawSqlite raw(dir / "raw.db");

    // The history runs come first because the GetValue runs below read the entries they write.
    const double registryHistory = Measure(3, RegistryHistoryRound);
    const double rawHistory = Measure(3, [&raw](int round) { RawHistoryRound(raw, round); });

    // One name is overwritten with a new number each round, so the table does not grow while this
    // is timed.
    const double registrySet = Measure(1, [](int round) {
        if (uint32_t error = CRegistry::SetValue(kSingleKey, "Value", static_cast<uint32_t>(round),
                                                 HKEY_LOCAL_MACHINE))
            Fail("SetValue", error);
    });
    const double rawSet = Measure(1, [&raw](int round) {
        raw.SetNumber("Value", static_cast<uint32_t>(round));
    });

    char text[4096];
    const double registryGet = Measure(1, [&text](int round) {
        if (uint32_t error = CRegistry::GetValue(kHistoryKey, EntryName(round).c_str(), text,
                                                 HKEY_LOCAL_MACHINE, sizeof text))
            Fail("GetValue", error);
    });
    // GetText cannot report an error, so an empty text counts as a missing entry; no text written
    // by the history rounds is empty.
    const double rawGet = Measure(1, [&raw](int round) {
        if (raw.GetText(EntryName(static_cast<uint32_t>(round))).empty())
            Fail("raw GetText", 2);
    });

    std::printf("%d rounds each, operations per second (one transaction per write)\n", kRounds);
    std::printf("%-36s %12s %12s %8s\n", "", "CRegistry", "raw SQLite", "raw/CReg");
    Report("history: get count, set entry+count", registryHistory, rawHistory);
    Report("SetValue (number)", registrySet, rawSet);
    Report("GetValue (text)", registryGet, rawGet);

    // The raw database is still open here. Linux lets open files be removed, and the destructor
    // closes it on return.
    std::filesystem::remove_all(dir);
    return 0;
}
