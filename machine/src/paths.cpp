#include "machine/paths.h"

#include "drives.h"
#include "machine/root.h"
#include "user.h"

#include <cctype>
#include <strings.h>
#include <sys/stat.h>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace machine {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

std::vector<std::string> SplitComponents(std::string_view path)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = start;
        while (end < path.size() && !IsSeparator(path[end]))
            ++end;
        std::string part(path.substr(start, end - start));
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();  // never above the top of the drive
        } else if (!part.empty() && part != ".") {
            parts.push_back(std::move(part));
        }
        start = end + 1;
    }
    return parts;
}

// The existing entry of `dir` whose name matches `name` without regard to
// case, preferring the exact name.
std::optional<std::string> FindEntry(const fs::path& dir, const std::string& name)
{
    std::error_code ec;
    if (fs::exists(dir / name, ec))
        return name;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string candidate = it->path().filename().string();
        if (strcasecmp(candidate.c_str(), name.c_str()) == 0)
            return candidate;
    }
    return std::nullopt;
}

fs::path Resolve(fs::path base, const std::vector<std::string>& parts)
{
    bool existing = true;
    for (const std::string& part : parts) {
        if (existing) {
            if (auto found = FindEntry(base, part)) {
                base /= *found;
                continue;
            }
            existing = false;  // nothing below a missing component can exist
        }
        base /= part;
    }
    return base;
}

std::string JoinWindows(std::string drive, const fs::path& relative)
{
    std::string out = std::move(drive);
    for (const auto& part : relative) {
        if (part.empty() || part == ".")
            continue;
        out += '\\';
        out += part.string();
    }
    if (out.size() == 2)
        out += '\\';
    return out;
}

}  // namespace

fs::path ToHostPath(std::string_view windowsPath)
{
    if (windowsPath.empty())
        return {};
    if (windowsPath.size() >= 2 && windowsPath[0] == '\\' && windowsPath[1] == '\\')
        return {};  // UNC shares have no local counterpart
    if (windowsPath.size() >= 2 && windowsPath[1] == ':' &&
        std::isalpha(static_cast<unsigned char>(windowsPath[0]))) {
        auto drive = detail::FindDrive(windowsPath[0]);
        if (!drive)
            return {};
        return Resolve(drive->directory, SplitComponents(windowsPath.substr(2)));
    }
    if (IsSeparator(windowsPath[0]))
        return Resolve("/", SplitComponents(windowsPath));
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    return Resolve(ec ? fs::path("/") : cwd, SplitComponents(windowsPath));
}

std::string ToWindowsPath(const fs::path& hostPath)
{
    const fs::path absolute = fs::absolute(hostPath).lexically_normal();
    fs::path driveDirectory;
    const char letter = detail::DriveOfHostPath(absolute, &driveDirectory);
    if (!letter)
        return {};
    std::string out = JoinWindows(std::string{letter, ':'}, absolute.lexically_relative(driveDirectory));
    return out;
}

std::string WindowsDirectory() { return "C:\\Windows"; }
std::string SystemDirectory() { return "C:\\Windows\\System32"; }
std::string InfDirectory() { return "C:\\Windows\\Inf"; }
std::string ProgramFilesDirectory() { return "C:\\Program Files"; }

std::string TempDirectory()
{
    const std::string windows = "C:\\Users\\" + detail::UserName() + "\\Temp\\";
    // Recreated when someone removed it; always private to the user.
    const fs::path host = RootDirectory() / "drive_c" / "Users" / detail::UserName() / "Temp";
    std::error_code ec;
    if (!fs::is_directory(host, ec)) {
        fs::create_directories(host, ec);
        chmod(host.c_str(), 0700);
    }
    return windows;
}

unsigned DriveType(char letter)
{
    auto drive = detail::FindDrive(letter);
    return drive ? drive->type : 1;
}

}  // namespace machine
