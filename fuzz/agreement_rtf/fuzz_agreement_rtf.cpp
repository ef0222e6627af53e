// Feeds arbitrary bytes to the reader of rich-text agreements, as the
// agreement page does with a file that starts "{\rtf" and ends with "}".
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "wizard/controls/rtf_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RtfToHtml(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
