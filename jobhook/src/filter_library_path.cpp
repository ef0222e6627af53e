/*
 * Derives the filter library's path from the module's path by changing one letter of the file
 * name.
 */
#include "filter_library.h"

#include <algorithm>
#include <cctype>

namespace jobhook {
namespace {

// Finds `marker` (lower case) in `text` without regard to case.
size_t FindNoCase(const std::string& text, std::string_view marker, size_t from)
{
    auto equal = [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; };
    auto it = std::search(text.begin() + from, text.end(), marker.begin(), marker.end(), equal);
    return it == text.end() ? std::string::npos : size_t(it - text.begin());
}

}  // namespace

std::optional<std::string> FilterLibraryPath(const std::string& modulePath)
{
    const size_t slash = modulePath.rfind('/');
    // Searching from the file name on keeps a directory called ud.so from matching.
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    for (std::string_view marker : {"ud.so", "ud.dll"}) {
        const size_t at = FindNoCase(modulePath, marker, nameStart);
        if (at == std::string::npos)
            continue;
        // For /opt/PrnUD.so.1 the marker is found at 8; the cut leaves /opt/PrnUD.so, and the
        // upper-case D at 9 becomes M.
        std::string path = modulePath.substr(0, at + marker.size());
        const bool upper = std::isupper(static_cast<unsigned char>(path[at + 1])) != 0;
        path[at + 1] = upper ? 'M' : 'm';
        return path;
    }
    return std::nullopt;
}

}  // namespace jobhook
