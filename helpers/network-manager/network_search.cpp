/*
 * Turns the search settings and the DNS-SD announcements into a list of printers. SearchPrinters
 * browses first, lets SearchCandidates merge both sources into one capped list, then asks the
 * addresses one after another, so the waits for silent ones add up. One deadline runs through all
 * of it: each step takes its wait afresh from StepTimeoutMs, and a wait of 0 at the start of a
 * turn ends the loop with what was found so far.
 */
#include "network_search.h"

#include "device_client.h"
#include "machine/ipv4_address.h"

#include <algorithm>
#include <cctype>

namespace netsearch {
namespace {

// The wait of one step: the settings' time-out, or what is left of the
// search when that is less.
int StepTimeoutMs(const SearchSettings& settings, SearchClock::time_point deadline)
{
    // With a time-out of 500 ms, 1200 ms left gives 500, 300 gives 300, and a deadline passed by
    // 20 ms gives 0. The clamp needs a time-out of at least 0.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SearchClock::now()).count();
    return int(std::clamp<long long>(left, 0, settings.timeoutMs));
}

std::string Field(const Fields& fields, const char* name)
{
    const auto it = fields.find(name);
    return it == fields.end() ? std::string() : it->second;
}

}  // namespace

bool ParseMac(const std::string& text, std::array<uint8_t, 6>& mac)
{
    // After this check stoi gets two hexadecimal digits each time and cannot throw. On failure mac
    // is left untouched.
    if (text.size() != 12 || !std::all_of(text.begin(), text.end(), [](char c) {
            return std::isxdigit(static_cast<unsigned char>(c)) != 0;
        }))
        return false;
    for (size_t i = 0; i < 6; ++i)
        mac[i] = uint8_t(std::stoi(text.substr(2 * i, 2), nullptr, 16));
    return true;
}

std::vector<Candidate> SearchCandidates(const SearchSettings& settings, const std::vector<AnnouncedPrinter>& announced)
{
    std::vector<Candidate> candidates;
    const auto add = [&](const std::string& address, const std::string& name) {
        const auto known = std::find_if(candidates.begin(), candidates.end(),
                                        [&](const Candidate& c) { return c.address == address; });
        // An announcement of a configured address fills in its missing name, even when the list is
        // full.
        if (known != candidates.end()) {
            if (known->announcedName.empty())
                known->announcedName = name;
        } else if (candidates.size() < kMaxCandidates) {
            candidates.push_back({address, name});
        }
    };
    // With 64 different configured addresses no place is left for announced ones.
    for (const std::string& address : settings.addresses)
        add(address, {});
    for (const AnnouncedPrinter& printer : announced)
        add(printer.address, printer.name);
    return candidates;
}

std::vector<FoundPrinter> SearchPrinters(const SearchSettings& settings)
{
    return SearchPrinters(settings, SearchClock::now() + kMaxSearchTime);
}

std::vector<FoundPrinter> SearchPrinters(const SearchSettings& settings, SearchClock::time_point deadline)
{
    std::vector<AnnouncedPrinter> announced;
    if (settings.dnsSd && StepTimeoutMs(settings, deadline) > 0)
        announced = BrowseAnnouncedPrinters(StepTimeoutMs(settings, deadline), kMaxCandidates);
    std::vector<FoundPrinter> found;
    for (const Candidate& candidate : SearchCandidates(settings, announced)) {
        const auto wait = [&] { return StepTimeoutMs(settings, deadline); };
        if (wait() == 0)
            break;
        Fields fields;
        int status = 0;
        FoundPrinter printer;
        printer.ip = candidate.address;
        if (Query(candidate.address, settings.infoPort, "INFO", wait(), fields, status) == QueryResult::kAnswered) {
            printer.name = Field(fields, "name");
            // Without a valid field the six bytes stay zero.
            ParseMac(Field(fields, "mac"), printer.mac);
            machine::NormalIpv4Address(Field(fields, "mask"), printer.mask);
            machine::NormalIpv4Address(Field(fields, "gateway"), printer.gateway);
            printer.deviceId = Field(fields, "device-id");
        } else if (!ProbePort(candidate.address, settings.rawPort, wait()) &&
                   !ProbePort(candidate.address, settings.ippPort, wait())) {
            // Silent on the information port and on both print ports; IPP is tried only after the
            // raw port failed.
            continue;
        }
        if (printer.name.empty())
            printer.name = candidate.announcedName.empty() ? candidate.address : candidate.announcedName;
        found.push_back(std::move(printer));
    }
    return found;
}

}  // namespace netsearch
