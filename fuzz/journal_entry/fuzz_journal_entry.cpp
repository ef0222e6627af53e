// Reads each input as both kinds of replacement entry; an entry that reads
// must format back to the text it was read from.
#include "records/replaced_entry.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto file = ParseReplacedFile(text)) {
        const auto again = ParseReplacedFile(FormatReplacedFile(*file));
        if (!again || again->path != file->path || again->backup != file->backup || again->digest != file->digest)
            std::abort();
    }
    if (const auto value = ParseReplacedValue(text)) {
        const auto again = ParseReplacedValue(FormatReplacedValue(*value));
        if (!again || again->type != value->type || again->data != value->data || again->place != value->place)
            std::abort();
    }
    return 0;
}
