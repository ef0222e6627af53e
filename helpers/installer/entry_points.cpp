// The entry points of the installer library.
#include "common/export.h"
#include "helpers/helper_api.h"
#include "installer/item_install.h"
#include "installer/shortcut.h"

// Gives 1 when the item succeeded and 0 otherwise; any nonzero `installed` counts as installed.
HELPER_EXPORT int32_t MyInstall(int32_t /*reserved*/, const char* installingKey,
                                const char* itemKey, int32_t installed)
{
    // Checked before the call, because a std::string must not be built from a null pointer.
    if (!installingKey || !itemKey)
        return 0;
    return helper::Guarded(0, [&] {
        return helper::InstallItem(installingKey, itemKey, installed != 0) ? 1 : 0;
    });
}

// Follows MyInstall's convention: 0 for null keys and for a failure.
HELPER_EXPORT int32_t MyCreateShortCut(int32_t /*reserved*/, const char* installingKey,
                                       const char* shortcutKey)
{
    if (!installingKey || !shortcutKey)
        return 0;
    return helper::Guarded(0, [&] { return helper::CreateShortcut(installingKey, shortcutKey) ? 1 : 0; });
}
