// The entry points of the IP-setting library.
#include "common/export.h"
#include "helpers/helper_api.h"

namespace {

// "Element not found": there is no such printer to set.
constexpr uint32_t kNotFound = 1168;
// The count query's answer for "no printers".
constexpr int32_t kNoPrinters = 1;

}  // namespace

HELPER_EXPORT uint32_t SetIP(const char*, const char*, const char*, const char*)
{
    return kNotFound;
}

HELPER_EXPORT int32_t GetNetPrinter(void* records, uint32_t* size, uint32_t* count)
{
    if (count)
        *count = 0;
    if (!records) {
        if (size)
            *size = 0;
        return kNoPrinters;
    }
    return 0;
}

HELPER_EXPORT int32_t VerifyNetworkPrinter(void) { return 0; }
