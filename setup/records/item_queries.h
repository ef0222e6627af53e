// What the records ask of the item list. The application plugs in the
// item list's answers; an empty slot answers as an empty list would, and
// "is an installation worth keeping" falls back to whether the installed
// record names a destination.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct CItemQueries {
    // The key names of the items in list order (the names of their
    // records under "Items").
    std::function<std::vector<std::string>()> keyNames;
    // The display name of the item with this key name (compared without
    // regard to case); empty when there is none.
    std::function<std::string(const std::string& keyName)> displayName;
    // The shortcut names recorded while the item records were written.
    std::function<std::vector<std::string>()> shortcutNames;
    // Whether some item is still installed.
    std::function<bool()> anyItemInstalled;
    // Whether an earlier installation worth keeping exists.
    std::function<bool()> hasRemovableInstall;
};
