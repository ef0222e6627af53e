// The one reading of a typed or configured IPv4 address, shared by the
// installer's pages, the spooler's port names and the network helpers, so
// that an address one of them takes is never refused by another.
#pragma once

#include <string>
#include <string_view>

namespace machine {

// "a.b.c.d": four decimal parts of one to three digits, each 0..255, no
// sign and no blank. `normal` gets the address without leading zeros
// ("010.0.0.5" → "10.0.0.5"): some resolvers read a leading zero as octal,
// so only the plain form is passed on.
bool NormalIpv4Address(std::string_view text, std::string& normal);

}  // namespace machine
