/*
 * Blocks the caller while one avahi client looks for the printer services, and returns the IPv4
 * addresses that resolved in time. The calling thread drives everything: avahi_simple_poll_iterate
 * runs OnBrowsed, which starts a resolver for a new service, and OnResolved, which stores its
 * address. Both callbacks reach one Browse on the stack, so the client has to be freed before that
 * goes away. The two counters in it tell the loop when no work is pending.
 */
#include "dns_sd_browse.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/address.h>
#include <avahi-common/simple-watch.h>

#include <algorithm>
#include <chrono>

namespace netsearch {
namespace {

constexpr const char* kPrinterServices[] = {"_pdl-datastream._tcp", "_ipp._tcp", "_printer._tcp"};

struct Browse {
    AvahiClient* client = nullptr;
    int browsersRunning = 0;
    int resolversRunning = 0;
    size_t maxPrinters = 0;
    std::vector<AnnouncedPrinter> found;
};

// Runs once per resolver, because it frees the resolver whatever the event was. A failure lowers
// the count too, or the loop would wait for it until the deadline.
void OnResolved(AvahiServiceResolver* resolver, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event,
                const char* name, const char*, const char*, const char*, const AvahiAddress* address,
                uint16_t, AvahiStringList*, AvahiLookupResultFlags, void* user)
{
    auto& browse = *static_cast<Browse*>(user);
    if (event == AVAHI_RESOLVER_FOUND && address != nullptr && address->proto == AVAHI_PROTO_INET) {
        char text[AVAHI_ADDRESS_STR_MAX];
        avahi_address_snprint(text, sizeof text, address);
        // A printer that offers several of the services resolves more than once; the first name
        // stays.
        const bool known = std::any_of(browse.found.begin(), browse.found.end(),
                                       [&](const AnnouncedPrinter& p) { return p.address == text; });
        if (!known && browse.found.size() < browse.maxPrinters)
            browse.found.push_back({name ? name : "", text});
    }
    avahi_service_resolver_free(resolver);
    --browse.resolversRunning;
}

void OnBrowsed(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol, AvahiBrowserEvent event,
               const char* name, const char* type, const char* domain, AvahiLookupResultFlags, void* user)
{
    auto& browse = *static_cast<Browse*>(user);
    switch (event) {
    case AVAHI_BROWSER_NEW:
        // Counted only when it was created, since only then will OnResolved count it down.
        if (avahi_service_resolver_new(browse.client, interface, protocol, name, type, domain, AVAHI_PROTO_INET,
                                       AvahiLookupFlags(0), OnResolved, &browse))
            ++browse.resolversRunning;
        break;
    case AVAHI_BROWSER_ALL_FOR_NOW:
    case AVAHI_BROWSER_FAILURE:
        --browse.browsersRunning;
        break;
    default:
        break;
    }
}

}  // namespace

std::vector<AnnouncedPrinter> BrowseAnnouncedPrinters(int timeoutMs, size_t maxPrinters)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    AvahiSimplePoll* poll = avahi_simple_poll_new();
    if (poll == nullptr)
        return {};
    Browse browse;
    browse.maxPrinters = maxPrinters;
    int error = 0;
    // Without the NO_FAIL flag the client fails at once when no daemon runs.
    browse.client = avahi_client_new(avahi_simple_poll_get(poll), AvahiClientFlags(0), nullptr, nullptr, &error);
    if (browse.client != nullptr) {
        for (const char* service : kPrinterServices)
            if (avahi_service_browser_new(browse.client, AVAHI_IF_UNSPEC, AVAHI_PROTO_INET, service, nullptr,
                                          AvahiLookupFlags(0), OnBrowsed, &browse))
                ++browse.browsersRunning;
        while ((browse.browsersRunning > 0 || browse.resolversRunning > 0) && browse.found.size() < maxPrinters) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            // Each pass waits only for what is left: 120 ms into a 500 ms browse that is 380 ms.
            if (left <= 0 || avahi_simple_poll_iterate(poll, int(left)) != 0)
                break;
        }
        avahi_client_free(browse.client);  // also frees its browsers and resolvers
    }
    // The client works on this poll, so the poll has to go last.
    avahi_simple_poll_free(poll);
    return browse.found;
}

}  // namespace netsearch
