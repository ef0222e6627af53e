// The items whose installation failed in this run, in the order of
// failure: key "InstallFail" under the installing key, DWORD "Count" and
// text values "0", "1", ... holding the items' key names.
#pragma once

#include "records/item_queries.h"

#include <cstdint>
#include <string>

class CFailedItems {
public:
    CFailedItems(const std::string& installingKey, const CItemQueries& items);

    // Appends the item at `index` of the item list; false for an index
    // outside the list or when the record cannot be written.
    bool AddFailedItem(int index) const;
    uint32_t GetFailedCount() const;
    // The display name of the n-th failed item; empty when none.
    std::string GetFailedItemName(uint32_t n) const;

private:
    std::string KeyPath() const;

    const std::string& installingKey_;
    const CItemQueries& items_;
};
