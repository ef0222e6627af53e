#include "machine/ipv4_address.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace machine {

bool NormalIpv4Address(std::string_view text, std::string& normal)
{
    std::string address;
    for (int part = 0; part < 4; ++part) {
        // The last part takes all that is left, so in "1.2.3.4.5" it is "4.5" and fails the digit
        // test.
        const size_t dot = part < 3 ? text.find('.') : text.size();
        if (dot == std::string_view::npos)
            return false;
        const std::string_view digits = text.substr(0, dot);
        if (digits.empty() || digits.size() > 3 ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
            return false;
        unsigned value = 0;
        std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (value > 255)
            return false;
        address += (part ? "." : "") + std::to_string(value);
        text.remove_prefix(part < 3 ? dot + 1 : dot);
    }
    // Set only on success; a refused text leaves `normal` unchanged.
    normal = std::move(address);
    return true;
}

}  // namespace machine
