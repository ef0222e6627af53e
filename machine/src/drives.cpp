#include "drives.h"

#include "machine/root.h"

#include <cctype>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace machine::detail {
namespace {

unsigned DriveTypeNumber(const std::string& word)
{
    static const std::map<std::string, unsigned> types = {
        {"removable", 2}, {"fixed", 3}, {"remote", 4}, {"cdrom", 5}, {"ramdisk", 6}};
    auto it = types.find(word);
    return it == types.end() ? 3 : it->second;
}

std::map<char, Drive> ReadDriveTable()
{
    const fs::path root = RootDirectory();
    std::map<char, Drive> drives;
    drives['C'] = Drive{root / "drive_c", 3};
    std::ifstream table(root / "drives");
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string letter, type, directory;
        if (!(fields >> letter >> type) || letter.empty() || !std::isalpha(static_cast<unsigned char>(letter[0])))
            continue;
        std::getline(fields >> std::ws, directory);
        const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter[0])));
        if (!directory.empty() && upper != 'C' && upper != 'Z')
            drives[upper] = Drive{fs::path(directory), DriveTypeNumber(type)};
    }
    drives['Z'] = Drive{"/", 3};
    return drives;
}

}  // namespace

std::optional<Drive> FindDrive(char letter)
{
    const auto drives = ReadDriveTable();
    auto it = drives.find(static_cast<char>(std::toupper(static_cast<unsigned char>(letter))));
    if (it == drives.end())
        return std::nullopt;
    return it->second;
}

char DriveOfHostPath(const fs::path& hostPath, fs::path* driveDirectory)
{
    char best = 0;
    size_t bestDepth = 0;
    for (const auto& [letter, drive] : ReadDriveTable()) {
        const fs::path dir = drive.directory.lexically_normal();
        auto rel = hostPath.lexically_relative(dir);
        if (rel.empty() || *rel.begin() == "..")
            continue;
        const size_t depth = std::distance(dir.begin(), dir.end());
        if (!best || depth > bestDepth) {
            best = letter;
            bestDepth = depth;
            if (driveDirectory)
                *driveDirectory = dir;
        }
    }
    return best;
}

}  // namespace machine::detail
