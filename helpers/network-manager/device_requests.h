// The two requests the installer's network pages make of one device,
// answered with the helper results the installer expects.
#pragma once

#include "search_settings.h"

#include <cstdint>
#include <string>

namespace netsearch {

// Results of DescribeDevice (MyGetPrinterDesc).
inline constexpr int32_t kDescribed = 0;
inline constexpr int32_t kDeviceSilent = 1;       // refused, unreachable or silent
inline constexpr int32_t kDeviceNotUnderstood = 2;  // an answer without a device id
inline constexpr int32_t kBadAddress = 4096;   // not an IPv4 address

// The device's IEEE 1284 device id, asked on its information port.
int32_t DescribeDevice(const SearchSettings& settings, const std::string& address, std::string& description);

// Results of SetDeviceAddress (SetIP): system error numbers.
inline constexpr uint32_t kAddressSet = 0;
inline constexpr uint32_t kInvalidData = 13;          // an answer that is not the protocol
inline constexpr uint32_t kInvalidParameter = 87;     // a malformed address, mask, gateway or MAC
inline constexpr uint32_t kDeviceNotFound = 1168;     // no device with that hardware address
inline constexpr uint32_t kTimeout = 1460;            // the device stopped answering
inline constexpr uint32_t kAddressNotAvailable = 10049;  // the device cannot take the address

// Finds the device whose hardware address is `mac` (twelve hexadecimal
// digits) by a search and gives it the new address settings.
uint32_t SetDeviceAddress(const SearchSettings& settings, const std::string& mac, const std::string& ip,
                          const std::string& mask, const std::string& gateway);

}  // namespace netsearch
