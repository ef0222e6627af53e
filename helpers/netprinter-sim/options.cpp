/*
 * Turns the command line into an Options value. Arguments are read as pairs of option and value;
 * each value is checked as it is read, and the rules that span several options are checked after
 * the loop, so the order of options does not matter. The first problem ends parsing with a message
 * in `why`. The options may then be partly filled in, so they count only when the result is true.
 */
#include "options.h"

#include "network-manager/device_protocol.h"

#include <arpa/inet.h>
#include <cctype>
#include <charconv>
#include <string_view>

namespace netsim {

// The defaults in this text are written by hand; they must be kept in step with Options and with
// the port constants that ParseOptions uses.
const char* const kUsage =
    "usage: netprinter-sim --address 127.x.y.z --jobs DIR [options]\n"
    "  --raw-port N      raw-print port (default 9100; 0 = none)\n"
    "  --info-port N     device information port (default 9190; 0 = none)\n"
    "  --name TEXT       device name (default LX-200)\n"
    "  --mac HEX12       hardware address (default 02004B560001)\n"
    "  --mask A.B.C.D    subnet mask (default 255.0.0.0)\n"
    "  --gateway A.B.C.D gateway (default 127.0.0.1)\n"
    "  --device-id TEXT  IEEE 1284 device id\n"
    "  --answer MODE     normal, garbage (nonsense on the information port) or\n"
    "                    hang (connections are taken and never answered)\n"
    "  --idle-timeout S  drop a connection that sends and takes nothing for S\n"
    "                    seconds (default 30, at least 1)\n"
    "Prints \"ready <address> <raw-port> <info-port>\" once it listens; SIGTERM ends it.\n";

namespace {

// The whole text must be digits: "80x", "-1" and an empty text are refused. Parsing into a wider
// type lets 70000 fail the range check instead of wrapping to 4464. The port is untouched on
// failure, and 0 is accepted because it turns the port off.
bool ParsePort(std::string_view text, uint16_t& port)
{
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value > 65535)
        return false;
    port = uint16_t(value);
    return true;
}

// Accepts whole numbers from 1 to 86400. Unlike a port, 0 is refused, as the timeout cannot be
// switched off.
bool ParseSeconds(std::string_view text, unsigned& seconds)
{
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value == 0 || value > 86400)
        return false;
    seconds = value;
    return true;
}

// inet_pton wants all four decimal parts, so a short form such as "127.1" is refused.
bool IsIpv4(const std::string& text)
{
    in_addr address{};
    return inet_pton(AF_INET, text.c_str(), &address) == 1;
}

}  // namespace

bool IsLoopbackAddress(const std::string& text)
{
    in_addr address{};
    return inet_pton(AF_INET, text.c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
}

// Works in place, so "02004b560001" becomes "02004B560001". Separators are not accepted, and a
// text that fails at a later digit may already be partly in upper case.
bool NormalizeMac(std::string& mac)
{
    if (mac.size() != 12)
        return false;
    for (char& c : mac) {
        // The cast matters: a negative char passed to isxdigit is undefined behaviour.
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
        c = char(std::toupper(static_cast<unsigned char>(c)));
    }
    return true;
}

bool ParseOptions(int argc, char** argv, Options& options, std::string& why)
{
    // Options itself starts with both ports at 0, meaning none. The usual ports are set before the
    // loop so that an explicit 0 can still switch one off.
    options.rawPort = netproto::kDefaultRawPort;
    options.infoPort = netproto::kDefaultInfoPort;
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        // Each option takes a value, so this test comes before the name is looked at: an unknown
        // option at the very end is reported as lacking its value.
        if (i + 1 >= argc) {
            why = "missing value after " + std::string(option);
            return false;
        }
        const std::string value = argv[++i];
        bool ok = true;
        if (option == "--address")
            options.address = value;
        else if (option == "--raw-port")
            ok = ParsePort(value, options.rawPort);
        else if (option == "--info-port")
            ok = ParsePort(value, options.infoPort);
        else if (option == "--jobs")
            options.jobDirectory = value;
        else if (option == "--name")
            options.name = value;
        else if (option == "--mac")
            ok = NormalizeMac(options.mac = value);
        else if (option == "--mask")
            ok = IsIpv4(options.mask = value);
        else if (option == "--gateway")
            ok = IsIpv4(options.gateway = value);
        else if (option == "--idle-timeout")
            ok = ParseSeconds(value, options.idleSeconds);
        else if (option == "--device-id")
            options.deviceId = value;
        else if (option == "--answer") {
            if (value == "normal")
                options.answer = AnswerMode::kNormal;
            else if (value == "garbage")
                options.answer = AnswerMode::kGarbage;
            else if (value == "hang")
                options.answer = AnswerMode::kHang;
            else
                ok = false;
        } else {
            why = "unknown option " + std::string(option);
            return false;
        }
        // Some branches store the value before checking it, so the field may already hold the bad
        // text here.
        if (!ok) {
            why = "bad value for " + std::string(option) + ": " + value;
            return false;
        }
    }
    // Field values travel as single lines: no line breaks inside them.
    for (const std::string* field : {&options.name, &options.deviceId})
        if (field->find_first_of("\r\n") != std::string::npos) {
            why = "a name or device id must be one line";
            return false;
        }
    // The address has no default, so leaving out --address also ends here.
    if (!IsLoopbackAddress(options.address)) {
        why = "--address must be a loopback address 127.x.y.z";
        return false;
    }
    // A directory is needed only where jobs can arrive; with --raw-port 0 it may be left out.
    if (options.jobDirectory.empty() && options.rawPort != 0) {
        why = "--jobs DIR is needed for the raw-print port";
        return false;
    }
    return true;
}

}  // namespace netsim
