/*
 * Cuts item texts to what a fixed buffer can hold and turns check-state keywords into their
 * numbers.
 */
#include "items/item_entry.h"

#include "profile/text.h"

std::string CutItemText(std::string text, size_t size)
{
    // With size 260, 259 bytes stay whole and 260 are cut.
    if (text.size() >= size)
        text = std::string(profile_text::CutAtBoundary(text, size - 1));
    return text;
}

int32_t InstallTypeFromKeyword(const std::string& keyword)
{
    static constexpr struct {
        const char* word;
        int32_t value;
    } kKeywords[] = {
        {"NO", kInstallTypeNo},       {"ALL", kInstallTypeAll},         {"CHK", kInstallTypeChk},
        {"UNCHK", kInstallTypeUnchk}, {"GRAYCHK", kInstallTypeGrayChk},
    };
    for (const auto& row : kKeywords)
        if (profile_text::EqualNoCase(keyword, row.word))
            return row.value;
    // An unknown or empty keyword also ends here, as not offered.
    return kInstallTypeNo;
}
