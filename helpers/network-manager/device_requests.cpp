/*
 * Turns the installer's two requests into protocol queries and maps their outcomes to result
 * codes. DescribeDevice asks a known address directly. SetDeviceAddress knows only the hardware
 * address, so it first searches the network for the device's present address and sends the request
 * there.
 */
#include "device_requests.h"

#include "device_client.h"
#include "network_search.h"
#include "machine/ipv4_address.h"

#include <algorithm>

namespace netsearch {

int32_t DescribeDevice(const SearchSettings& settings, const std::string& address, std::string& description)
{
    description.clear();
    std::string ip;
    if (!machine::NormalIpv4Address(address, ip))
        return kBadAddress;
    Fields fields;
    int status = 0;
    switch (Query(ip, settings.infoPort, "INFO", settings.timeoutMs, fields, status)) {
    case QueryResult::kAnswered: break;
    // Only silence has its own result; a refusal falls under the default together with nonsense.
    case QueryResult::kNoAnswer: return kDeviceSilent;
    default: return kDeviceNotUnderstood;
    }
    const auto id = fields.find("device-id");
    if (id == fields.end() || id->second.empty())
        return kDeviceNotUnderstood;
    description = id->second;
    return kDescribed;
}

uint32_t SetDeviceAddress(const SearchSettings& settings, const std::string& mac, const std::string& ip,
                          const std::string& mask, const std::string& gateway)
{
    // All four values are checked before the search, so a malformed one costs no network traffic.
    std::array<uint8_t, 6> wanted{};
    std::string newIp, newMask, newGateway;
    if (!ParseMac(mac, wanted) || !machine::NormalIpv4Address(ip, newIp) || !machine::NormalIpv4Address(mask, newMask) ||
        !machine::NormalIpv4Address(gateway, newGateway))
        return kInvalidParameter;
    const std::vector<FoundPrinter> printers = SearchPrinters(settings);
    const auto device = std::find_if(printers.begin(), printers.end(),
                                     [&](const FoundPrinter& p) { return p.mac == wanted; });
    if (device == printers.end())
        return kDeviceNotFound;
    Fields fields;
    int status = 0;
    // The addresses go out in normalized form, the hardware address as the caller wrote it. The
    // request is sent to the address the search found, since the device is not at the new one yet.
    const std::string request = "SET-IP " + mac + " " + newIp + " " + newMask + " " + newGateway;
    switch (Query(device->ip, settings.infoPort, request, settings.timeoutMs, fields, status)) {
    case QueryResult::kAnswered: return kAddressSet;
    case QueryResult::kNoAnswer: return kTimeout;
    case QueryResult::kNotUnderstood: return kInvalidData;
    case QueryResult::kRefused: break;
    }
    // Reached only for a refusal, where the device's status gives the reason. 404 means that
    // another device answered at the found address; 400 and unlisted codes become
    // kInvalidParameter.
    switch (status) {
    case 404: return kDeviceNotFound;
    case 409: return kAddressNotAvailable;
    default: return kInvalidParameter;
    }
}

}  // namespace netsearch
