// One archive text parser fed with arbitrary bytes; when the text
// parses, its export must succeed and (for the number-only kinds 1 and 2)
// import again to the same bytes.
#pragma once
#include "internal.h"

#include <cstdlib>

inline int fuzz_text(int kind, const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bin;
    if (!colorxf::parse_text(kind, data, size, bin))
        return 0;
    std::string text;
    if (!colorxf::format_text(kind, bin.data(), bin.size(), text))
        std::abort();   // a parsed form must always export
    if (kind == 1 || kind == 2) {
        std::vector<uint8_t> again;
        if (!colorxf::parse_text(kind, reinterpret_cast<const uint8_t*>(text.data()), text.size(), again) ||
            again != bin)
            std::abort();
    }
    return 0;
}
