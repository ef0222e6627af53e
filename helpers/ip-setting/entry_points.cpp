// The entry points of the IP-setting library: the network printer search
// and the setting of a device's address (helpers/network-manager).
#include "common/export.h"
#include "helpers/helper_api.h"
#include "network-manager/device_requests.h"
#include "network-manager/network_search.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// The count query's answer for "no printers".
constexpr int32_t kNoPrinters = 1;
constexpr uint32_t kInsufficientBuffer = 122;

// Offsets in a record (HELPER_NET_PRINTER_RECORD_SIZE bytes).
constexpr size_t kNameOffset = 7;
constexpr size_t kNameSize = 20;
constexpr size_t kMacOffset = 47;
constexpr size_t kIpOffset = 53;
constexpr size_t kMaskOffset = 57;
constexpr size_t kGatewayOffset = 61;

// The installer asks for the count and then for the records: the records
// are those of the count query before, so both calls agree.
std::mutex g_mutex;
std::vector<netsearch::FoundPrinter> g_lastSearch;
bool g_haveSearch = false;

void PutAddress(const std::string& text, unsigned char* bytes)
{
    unsigned parts[4] = {};
    if (std::sscanf(text.c_str(), "%u.%u.%u.%u", &parts[0], &parts[1], &parts[2], &parts[3]) == 4)
        for (int i = 0; i < 4; ++i)
            bytes[i] = static_cast<unsigned char>(parts[i]);
}

void PutRecord(const netsearch::FoundPrinter& printer, unsigned char* record)
{
    std::memset(record, 0, HELPER_NET_PRINTER_RECORD_SIZE);
    std::memcpy(record + kNameOffset, printer.name.data(), std::min(printer.name.size(), kNameSize));
    std::memcpy(record + kMacOffset, printer.mac.data(), printer.mac.size());
    PutAddress(printer.ip, record + kIpOffset);
    PutAddress(printer.mask, record + kMaskOffset);
    PutAddress(printer.gateway, record + kGatewayOffset);
}

}  // namespace

// Texts in the order the installer passes them: IP, gateway, subnet mask,
// hardware address. 0 when the device took them, otherwise a system error
// number (netsearch::SetDeviceAddress).
HELPER_EXPORT uint32_t SetIP(const char* ip, const char* gateway, const char* mask, const char* mac)
{
    if (!ip || !gateway || !mask || !mac)
        return netsearch::kInvalidParameter;
    return helper::Guarded(netsearch::kInvalidParameter, [&] {
        const uint32_t result =
            netsearch::SetDeviceAddress(netsearch::ReadRootSearchSettings(), mac, ip, mask, gateway);
        std::lock_guard lock(g_mutex);
        g_haveSearch = false;  // the device has moved
        return result;
    });
}

// Without `records`: searches, and reports the count and the size the
// records need (1 when nothing was found). With `records`: writes the
// records of that search (searching when there was none) when `*size`
// holds them, else 122 with the needed size.
HELPER_EXPORT int32_t GetNetPrinter(void* records, uint32_t* size, uint32_t* count)
{
    if (!size || !count)
        return kNoPrinters;
    return helper::Guarded(kNoPrinters, [&]() -> int32_t {
        std::lock_guard lock(g_mutex);
        if (!records || !g_haveSearch) {
            g_lastSearch = netsearch::SearchPrinters(netsearch::ReadRootSearchSettings());
            g_haveSearch = true;
        }
        const uint32_t needed = uint32_t(g_lastSearch.size() * HELPER_NET_PRINTER_RECORD_SIZE);
        if (!records) {
            *count = uint32_t(g_lastSearch.size());
            *size = needed;
            return g_lastSearch.empty() ? kNoPrinters : 0;
        }
        if (*size < needed) {
            *size = needed;
            *count = 0;
            return int32_t(kInsufficientBuffer);
        }
        auto* bytes = static_cast<unsigned char*>(records);
        for (size_t i = 0; i < g_lastSearch.size(); ++i)
            PutRecord(g_lastSearch[i], bytes + i * HELPER_NET_PRINTER_RECORD_SIZE);
        *count = uint32_t(g_lastSearch.size());
        return 0;
    });
}

HELPER_EXPORT int32_t VerifyNetworkPrinter(void) { return 0; }
