/*
 * Keeps a numbered list of failed items in the registry. Adding turns an item index into a key
 * name and stores that; reading turns the stored name into a display name through the item
 * queries.
 */
#include "records/failed_items.h"

#include "registry/registry.h"

#include <array>

// Both arguments are kept as references, so they must outlive this object.
CFailedItems::CFailedItems(const std::string& installingKey, const CItemQueries& items)
    : installingKey_(installingKey), items_(items)
{
}

std::string CFailedItems::KeyPath() const
{
    return installingKey_ + "\\InstallFail";
}

bool CFailedItems::AddFailedItem(int index) const
{
    const std::vector<std::string> names = items_.keyNames ? items_.keyNames() : std::vector<std::string>();
    if (index < 0 || static_cast<size_t>(index) >= names.size() || installingKey_.empty())
        return false;
    const std::string key = KeyPath();
    // With two failures recorded, the third is stored as "2" and the count becomes 3. If the count
    // cannot be written, the next failure reuses the slot.
    const uint32_t count = GetFailedCount() + 1;
    // The name first: a count never covers a slot that was not written.
    return CRegistry::SetValue(key.c_str(), std::to_string(count - 1).c_str(),
                               names[static_cast<size_t>(index)].c_str(), HKEY_LOCAL_MACHINE) == 0 &&
           CRegistry::SetValue(key.c_str(), "Count", count, HKEY_LOCAL_MACHINE) == 0;
}

uint32_t CFailedItems::GetFailedCount() const
{
    uint32_t count = 0;
    if (installingKey_.empty() ||
        CRegistry::GetValue(KeyPath().c_str(), "Count", &count, HKEY_LOCAL_MACHINE, 0) != 0)
        return 0;
    return count;
}

std::string CFailedItems::GetFailedItemName(uint32_t n) const
{
    std::array<char, 4096> keyName{};
    // n is not compared with the count; a slot that cannot be read gives an empty name.
    if (installingKey_.empty() || !items_.displayName ||
        CRegistry::GetValue(KeyPath().c_str(), std::to_string(n).c_str(), keyName.data(),
                            HKEY_LOCAL_MACHINE, keyName.size()) != 0)
        return {};
    return items_.displayName(keyName.data());
}
