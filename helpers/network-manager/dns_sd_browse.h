// Printers that announce themselves with DNS-SD, through the avahi daemon.
// Where no daemon runs the browse finds nothing at once.
#pragma once

#include <string>
#include <vector>

namespace netsearch {

struct AnnouncedPrinter {
    std::string name;     // the service's instance name
    std::string address;  // IPv4
};

// Browses the raw-print, IPP and LPD printer services for at most
// `timeoutMs`; each address once, and no more than `maxPrinters`.
std::vector<AnnouncedPrinter> BrowseAnnouncedPrinters(int timeoutMs, size_t maxPrinters);

}  // namespace netsearch
