// The network printer search of the sample helpers: printers announced by
// DNS-SD and the addresses of the search settings (search_settings.h), each
// asked for its device information; an address that does not answer that
// but takes connections on its raw-print or IPP port is a printer without
// details. Nothing waits longer than the settings' time-out per step.
#pragma once

#include "search_settings.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace netsearch {

struct FoundPrinter {
    std::string name;
    std::array<uint8_t, 6> mac{};
    std::string ip;
    std::string mask;     // empty when the device did not tell
    std::string gateway;  // empty when the device did not tell
    std::string deviceId;
};

std::vector<FoundPrinter> SearchPrinters(const SearchSettings& settings);

// Twelve hexadecimal digits into six bytes; false for anything else.
bool ParseMac(const std::string& text, std::array<uint8_t, 6>& mac);

}  // namespace netsearch
