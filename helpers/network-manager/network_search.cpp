#include "network_search.h"

#include "device_client.h"
#include "dns_sd_browse.h"

#include <algorithm>
#include <cctype>

namespace netsearch {
namespace {

struct Candidate {
    std::string address;
    std::string announcedName;
};

std::vector<Candidate> Candidates(const SearchSettings& settings)
{
    std::vector<Candidate> candidates;
    if (settings.dnsSd)
        for (const AnnouncedPrinter& printer : BrowseAnnouncedPrinters(settings.timeoutMs))
            candidates.push_back({printer.address, printer.name});
    for (const std::string& address : settings.addresses) {
        const bool known = std::any_of(candidates.begin(), candidates.end(),
                                       [&](const Candidate& c) { return c.address == address; });
        if (!known)
            candidates.push_back({address, {}});
    }
    return candidates;
}

std::string Field(const Fields& fields, const char* name)
{
    const auto it = fields.find(name);
    return it == fields.end() ? std::string() : it->second;
}

}  // namespace

bool ParseMac(const std::string& text, std::array<uint8_t, 6>& mac)
{
    if (text.size() != 12 || !std::all_of(text.begin(), text.end(), [](char c) {
            return std::isxdigit(static_cast<unsigned char>(c)) != 0;
        }))
        return false;
    for (size_t i = 0; i < 6; ++i)
        mac[i] = uint8_t(std::stoi(text.substr(2 * i, 2), nullptr, 16));
    return true;
}

std::vector<FoundPrinter> SearchPrinters(const SearchSettings& settings)
{
    std::vector<FoundPrinter> found;
    for (const Candidate& candidate : Candidates(settings)) {
        Fields fields;
        int status = 0;
        FoundPrinter printer;
        printer.ip = candidate.address;
        if (Query(candidate.address, settings.infoPort, "INFO", settings.timeoutMs, fields, status) ==
            QueryResult::kAnswered) {
            printer.name = Field(fields, "name");
            ParseMac(Field(fields, "mac"), printer.mac);
            NormalIpv4(Field(fields, "mask"), printer.mask);
            NormalIpv4(Field(fields, "gateway"), printer.gateway);
            printer.deviceId = Field(fields, "device-id");
        } else if (!ProbePort(candidate.address, settings.rawPort, settings.timeoutMs) &&
                   !ProbePort(candidate.address, settings.ippPort, settings.timeoutMs)) {
            continue;
        }
        if (printer.name.empty())
            printer.name = candidate.announcedName.empty() ? candidate.address : candidate.announcedName;
        found.push_back(std::move(printer));
    }
    return found;
}

}  // namespace netsearch
