// The network printer search of the sample helpers: printers announced by
// DNS-SD and the addresses of the search settings (search_settings.h), each
// asked for its device information; an address that does not answer that
// but takes connections on its raw-print or IPP port is a printer without
// details. Nothing waits longer than the settings' time-out per step, at
// most kMaxCandidates addresses are asked, and the whole search ends by
// its deadline: a busy network that announces many printers, or many that
// stay silent, cannot hold the caller longer than that.
#pragma once

#include "dns_sd_browse.h"
#include "search_settings.h"

#include <array>
#include <chrono>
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

inline constexpr size_t kMaxCandidates = 64;
inline constexpr std::chrono::milliseconds kMaxSearchTime{15000};

using SearchClock = std::chrono::steady_clock;

// Searches until kMaxSearchTime from now.
std::vector<FoundPrinter> SearchPrinters(const SearchSettings& settings);
// A printer whose turn comes after `deadline` is not asked.
std::vector<FoundPrinter> SearchPrinters(const SearchSettings& settings, SearchClock::time_point deadline);

// The addresses a search asks: those of the settings first, then the
// announced ones, each once and at most kMaxCandidates in all; an
// announced name goes with its address.
struct Candidate {
    std::string address;
    std::string announcedName;
};
std::vector<Candidate> SearchCandidates(const SearchSettings& settings, const std::vector<AnnouncedPrinter>& announced);

// Twelve hexadecimal digits into six bytes; false for anything else.
bool ParseMac(const std::string& text, std::array<uint8_t, 6>& mac);

}  // namespace netsearch
