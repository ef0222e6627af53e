// Where the sample network helpers look for printers: the file
// "network-search" in the machine root, one setting a line ("#" starts a
// comment):
//
//   address 127.0.0.5      an IPv4 address to probe (one a line; a search
//                          asks at most netsearch::kMaxCandidates)
//   raw-port 9100          the raw-print port probed at each address
//   ipp-port 631           the IPP port probed at each address
//   info-port 9190         the device information port (device_protocol.h)
//   timeout-ms 500         the wait for each connection and each answer
//   dns-sd off             no DNS-SD browsing (on by default)
//
// Without the file only DNS-SD is asked. Unknown or malformed lines are
// skipped, so a damaged file narrows the search but never stops it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace netsearch {

struct SearchSettings {
    std::vector<std::string> addresses;
    uint16_t rawPort = 0;
    uint16_t ippPort = 0;
    uint16_t infoPort = 0;
    int timeoutMs = 500;
    bool dnsSd = true;
};

inline constexpr const char* kSettingsFileName = "network-search";
// Time-outs are kept between these bounds whatever the file says.
inline constexpr int kMinTimeoutMs = 10;
inline constexpr int kMaxTimeoutMs = 10000;

SearchSettings ReadSearchSettings(const std::filesystem::path& file);
// The settings of the current machine root.
SearchSettings ReadRootSearchSettings();

}  // namespace netsearch
